// Client-side cost of array DML through the client-library transport: 1,000,000 rows of 10
// columns bound and executed in batches of 1,000 through the tests' client library in scripted
// mode (no server, so only the transport's own work and the library call are measured).
// Run with the tests' library on the loader path:
//   LD_LIBRARY_PATH=<build>/tests/db/ocistub/lib bench_db_oci [rows]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/oracle/OracleProvider.h"
#include "db/ocistub/OciStubControl.h"

namespace {

constexpr int BATCH = 1000;
constexpr int COLUMNS = 10;

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  const int Rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  TOciStubControl Stub;
  try {
    Stub = TOciStubControl::Load();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\nrun with LD_LIBRARY_PATH naming the folder of the tests' libclntsh.so\n", E.what());
    return 1;
  }
  setenv("TAVROLIN_ORACLE_TRANSPORT", "oci", 1);
  Stub.Reset(1);
  RegisterOracleProvider();
  TConnection C;
  C.SetProviderName("Oracle");
  C.SetServer("bench.example:1521:ORCL");
  C.SetUsername("bench");
  C.SetPassword("bench");
  C.Open();

  TQuery Q(&C);
  std::string Columns, Values;
  for (int I = 0; I < COLUMNS; ++I) {
    Columns += (I ? ", C" : "C") + std::to_string(I);
    Values += (I ? ", :C" : ":C") + std::to_string(I);
  }
  Q.SetSQL("insert into BENCH (" + Columns + ") values (" + Values + ")");
  // As the batch writer types them: integers, floating-point numbers and texts (dates go as text).
  for (int I = 0; I < COLUMNS; ++I)
    Q.ParamByName("C" + std::to_string(I))
        .SetDataType(I < 3 ? TFieldType::ftInteger : I < 5 ? TFieldType::ftFloat : TFieldType::ftString);
  Q.Params().SetArraySize(BATCH);
  Q.Prepare();
  std::vector<TParam*> P;
  for (int I = 0; I < COLUMNS; ++I) P.push_back(&Q.ParamByName("C" + std::to_string(I)));

  double FillCpu = 0, ExecuteCpu = 0;
  const auto Start = std::chrono::steady_clock::now();
  for (int First = 0; First < Rows; First += BATCH) {
    const int N = std::min(BATCH, Rows - First);
    const double T0 = CpuSeconds();
    for (int R = 0; R < N; ++R) {
      const int Row = First + R;
      for (int I = 0; I < 3; ++I) P[I]->SetItemAsInteger(R, Row + I);
      for (int I = 3; I < 5; ++I) P[I]->SetItemAsFloat(R, Row % 100000 / 100.0 + I);
      for (int I = 5; I < COLUMNS; ++I) {
        if ((Row + I) % 13 == 0)
          P[I]->SetItemNull(R);
        else
          P[I]->SetItemAsString(R, "value " + std::to_string(Row * I));
      }
    }
    const double T1 = CpuSeconds();
    Q.Execute(N, 0);
    ExecuteCpu += CpuSeconds() - T1;
    FillCpu += T1 - T0;
    if (First % (BATCH * 100) == 0) Stub.Reset(1);  // keep the library's journal small
  }
  const double Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  C.Close();
  const double PerRow = ExecuteCpu * 1e6 / Rows;
  std::printf("rows %d x %d columns in batches of %d: %.2f s wall\n", Rows, COLUMNS, BATCH, Wall);
  std::printf("bind + execute (transport and library): %.3f us per row, %.4f us per row per column\n", PerRow,
              PerRow / COLUMNS);
  std::printf("filling the parameters (the writer's part): %.3f us per row\n", FillCpu * 1e6 / Rows);
  std::printf("live handles after close: %d\n", Stub.LiveHandles());
  return 0;
}
