// Opening a large result in the query window against the Oracle stand-in: the time until the
// first screen of rows is shown and the process's peak memory, for the window's lazily read grid
// over a cursor; then, for comparison, the same result read whole by a query. Needs the stand-in:
// scripts/oracle-standin start, then eval "$(scripts/oracle-standin env)"; runs offscreen.
// Usage: bench_gui_sqlwindow [rows] (default 1,000,000). The table is kept between runs when it
// already holds that many rows.
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/AppClasses.h"
#include "db/Connection.h"
#include "db/DBError.h"
#include "db/Query.h"
#include "dest/oracle/DBObjectFactory.h"
#include "gui/sql/PanDBGrid.h"
#include "gui/sql/SqlForm.h"
#include "gui/sql/SqlResultModel.h"
#include "support/ProcessMemory.h"

namespace {

constexpr int BATCH = 1000;
const char* const TABLE = "TAV_BENCH_SQLWINDOW";

int64_t Count(TConnection& C) {
  try {
    TQuery Q(&C);
    Q.SetSQL(std::string("select count(*) from ") + TABLE);
    Q.Open();
    return Q.Fields(0).AsInteger();
  } catch (const EDatabaseError&) {
    return -1;
  }
}

void Prepare(TConnection& C, int Rows) {
  if (Count(C) == Rows) return;
  try {
    C.ExecSQL(std::string("drop table ") + TABLE);
  } catch (const EDatabaseError&) {
  }
  C.ExecSQL(std::string("create table ") + TABLE +
            " (ID number(10) primary key, NAME varchar2(40), AMOUNT number(12,2), CREATED date)");
  TQuery Q(&C);
  Q.SetSQL(std::string("insert into ") + TABLE + " values (:ID, :NAME, :AMOUNT, sysdate)");
  Q.Params().SetArraySize(BATCH);
  for (int First = 0; First < Rows; First += BATCH) {
    const int N = std::min(BATCH, Rows - First);
    for (int I = 0; I < N; ++I) {
      Q.ParamByName("ID").SetItemAsInteger(I, First + I + 1);
      Q.ParamByName("NAME").SetItemAsString(I, "customer " + std::to_string(First + I + 1));
      Q.ParamByName("AMOUNT").SetItemAsFloat(I, (First + I) % 10000 / 100.0);
    }
    Q.Execute(N);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int Rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const char* Database = std::getenv("STANDIN_DATABASE");
  if (!Database || !std::getenv("TAVROLIN_ORACLE_TRANSPORT")) {
    std::fprintf(stderr, "the stand-in is not set up: eval \"$(scripts/oracle-standin env)\"\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication App(argc, argv);
  RegisterAllClasses();
  TDBObjectFactory Factory("Oracle");
  TConnection& C = *Factory.GetConnection();
  C.SetServer(Database);
  C.SetUsername(std::getenv("STANDIN_USERNAME"));
  C.SetPassword(std::getenv("STANDIN_PASSWORD"));
  C.SpecificOptions().SetValue("Direct", "True");
  C.Open();
  QElapsedTimer Fill;
  Fill.start();
  Prepare(C, Rows);
  std::printf("table of %d rows ready in %.1f s\n", Rows, Fill.elapsed() / 1000.0);
  const double Before = ProcessMemoryMiB("VmRSS");

  {
    TSqlForm Form;
    Form.SetDatabase(&Factory);
    Form.resize(1000, 700);
    Form.show();
    QApplication::processEvents();
    Form.SetSqlText(std::string("select * from ") + TABLE + " order by ID");
    QElapsedTimer T;
    T.start();
    Form.Run();
    Form.repaint();
    QApplication::processEvents();
    const double FirstScreen = T.elapsed() / 1000.0;
    std::printf("lazy grid: first screen after %.3f s (%s), %d rows read, peak memory %.1f MiB (%.1f MiB before)\n",
                FirstScreen, qPrintable(Form.StatusText()), Form.Model()->FetchedRows(), ProcessMemoryMiB("VmHWM"), Before);
    T.restart();
    for (int I = 0; I < 50; ++I) {
      Form.Grid()->scrollToBottom();
      QApplication::processEvents();
    }
    std::printf("lazy grid: 50 scrolls to the end in %.3f s, %d rows read, peak memory %.1f MiB\n", T.elapsed() / 1000.0,
                Form.Model()->FetchedRows(), ProcessMemoryMiB("VmHWM"));
  }

  QElapsedTimer T;
  {
    // The cursor alone, without the counting statement the window runs first.
    T.start();
    TQuery Cursor(&C);
    Cursor.SetFetchAll(false);
    Cursor.SetSQL(std::string("select * from ") + TABLE + " order by ID");
    Cursor.Open();
    std::printf("cursor without count: first row after %.3f s, peak memory %.1f MiB\n", T.elapsed() / 1000.0,
                ProcessMemoryMiB("VmHWM"));
  }

  // For comparison: the whole result read at once, as queries without a cursor read it.
  T.restart();
  TQuery Whole(&C);
  Whole.SetSQL(std::string("select * from ") + TABLE + " order by ID");
  Whole.Open();
  std::printf("whole result: open after %.3f s, %lld rows, peak memory %.1f MiB\n", T.elapsed() / 1000.0,
              static_cast<long long>(Whole.RecordCount()), ProcessMemoryMiB("VmHWM"));
  return 0;
}
