// The texts the code builds with fmt::format where it once used printf: for every conversion it uses,
// fmt's text is printf's text for the values that reach it, including rounding ties (both round an
// exact tie to even), magnitudes at both ends, signed zero and the values that are no numbers. With
// a width, fmt aligns "nan" and "inf" left unless told to align right, as printf does.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string Printf(const char* Format, double Value) {
  char Buffer[512];
  std::snprintf(Buffer, sizeof Buffer, Format, Value);
  return Buffer;
}

std::string Fmt(const char* Format, double Value) { return fmt::format(fmt::runtime(Format), Value); }

struct TParityCase {
  const char* Name;
  const char* PrintfFormat;
  const char* FmtFormat;
};

void PrintTo(const TParityCase& C, std::ostream* Os) { *Os << C.PrintfFormat << " / " << C.FmtFormat; }

//! Values every conversion is checked with: ties at each rounding place used, both ends of the
//! double range, integers near 2^53 and 2^63, and the values that are no numbers.
std::vector<double> EdgeValues() {
  const double Max = std::numeric_limits<double>::max();
  const double Min = std::numeric_limits<double>::denorm_min();
  return {0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -2.5, 12.5, 99.5, 100.5, 0.125, 1.0625, 2.675, 999.9995, 1023.9995,
          1.0009765625, 0.1, 0.3, 1e-4, 1e-5, 1e-7, 123456.5, 1234567, 100000, 1000000, 1e15, 1e15 + 1, 1e16,
          9007199254740993.0, 9.2233720368547758e18, -9.2233720368547758e18, 1e20, 1e300, Max, -Max, Min,
          -1e-300, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
}

class FormatParityTest : public testing::TestWithParam<TParityCase> {};

TEST_P(FormatParityTest, EdgeValuesGiveThePrintfText) {
  const TParityCase& C = GetParam();
  for (double V : EdgeValues()) EXPECT_EQ(Fmt(C.FmtFormat, V), Printf(C.PrintfFormat, V)) << V;
}

TEST_P(FormatParityTest, SweepsOfTheValuesThatReachTheCodeGiveThePrintfText) {
  const TParityCase& C = GetParam();
  int Mismatches = 0;
  auto Check = [&](double V) {
    const std::string Expected = Printf(C.PrintfFormat, V);
    const std::string Got = Fmt(C.FmtFormat, V);
    if (Got != Expected && ++Mismatches <= 10) ADD_FAILURE() << V << ": " << Got << " instead of " << Expected;
  };
  // File sizes in KB, MB and GB: multiples of 1/1024, with a tie at the third decimal every 1/16.
  for (int N = 0; N < (1 << 20); N += 7) Check(N / 1024.0);
  // Percentages and rates: quotients of row counts, and every half-way value.
  for (int Rows = 0; Rows <= 2000; ++Rows)
    for (int Total : {1, 3, 7, 8, 16, 40, 997, 1000, 2000}) Check(Rows * 100.0 / Total);
  for (int N = -1000; N <= 100000; ++N) Check(N + 0.5);
  // 64-bit integers made doubles, as a hexadecimal number is read.
  uint64_t X = 88172645463325252ULL;
  for (int I = 0; I < 200000; ++I) {
    X ^= X << 13;
    X ^= X >> 7;
    X ^= X << 17;
    Check(static_cast<double>(static_cast<int64_t>(X >> (X % 64))));
  }
  EXPECT_EQ(Mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Conversions, FormatParityTest,
                         testing::Values(TParityCase{"Fixed0", "%.0f", "{:.0f}"},
                                         TParityCase{"Fixed3Width3", "%3.3f", "{:>3.3f}"},
                                         TParityCase{"Fixed3Width8", "%8.3f", "{:>8.3f}"},
                                         TParityCase{"General", "%g", "{:g}"},
                                         TParityCase{"General15Upper", "%.15G", "{:.15G}"}),
                         [](const testing::TestParamInfo<TParityCase>& I) { return std::string(I.param.Name); });

TEST(FormatParity, IntegersGiveThePrintfText) {
  for (int Code : {0, 1, 942, 1400, 12899, 99999, 100000, -5}) {
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "ORA-%05d: ", Code);
    EXPECT_EQ(fmt::format("ORA-{:05d}: ", Code), Buffer);
  }
  for (unsigned long long Hash : {0ULL, 1ULL, 0xABCDEFULL, 0xFFFFFFFFFFFFFFFFULL, 0x8000000000000000ULL}) {
    char Buffer[17];
    std::snprintf(Buffer, sizeof Buffer, "%016llx", Hash);
    EXPECT_EQ(fmt::format("{:016x}", Hash), Buffer);
  }
}

}  // namespace
