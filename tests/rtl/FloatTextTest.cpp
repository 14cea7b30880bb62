// FloatToStr: the general number format of floating-point fields.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "platform/rtl/FloatText.h"

namespace {

// Each case pairs one double with the text FloatToStr must give for a point separator and for a
// comma separator; the two strings differ only in that one character, and exponent texts keep "E"
// in both.
struct FloatCase {
  double value;
  const char* withPoint;
  const char* withComma;
};

class FloatToStrCases : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatToStrCases, GeneralFormat) {
  EXPECT_EQ(FloatToStr(GetParam().value, '.'), GetParam().withPoint);
  EXPECT_EQ(FloatToStr(GetParam().value, ','), GetParam().withComma);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatToStrCases,
    testing::Values(FloatCase{0, "0", "0"}, FloatCase{-0.0, "0", "0"}, FloatCase{5, "5", "5"},
                    FloatCase{-42, "-42", "-42"}, FloatCase{1.5, "1.5", "1,5"},
                    FloatCase{-0.125, "-0.125", "-0,125"}, FloatCase{2.50, "2.5", "2,5"},
                    FloatCase{1234567.25, "1234567.25", "1234567,25"},
                    FloatCase{0.1 + 0.2, "0.3", "0,3"},
                    FloatCase{1.23456789012345678, "1.23456789012346", "1,23456789012346"},
                    FloatCase{123456789012345.0, "123456789012345", "123456789012345"},
                    FloatCase{999999999999999.9, "1E15", "1E15"}, FloatCase{1e20, "1E20", "1E20"},
                    FloatCase{-2.5e17, "-2.5E17", "-2,5E17"}, FloatCase{0.0001, "0.0001", "0,0001"},
                    FloatCase{0.00001, "0.00001", "0,00001"},
                    FloatCase{0.0000015, "1.5E-6", "1,5E-6"}, FloatCase{1.5e-7, "1.5E-7", "1,5E-7"},
                    FloatCase{100, "100", "100"}, FloatCase{0.05, "0.05", "0,05"}));

// NaN and both infinities come out as fixed upper-case words, with a minus sign only for negative
// infinity.
TEST(FloatToStr, SpecialValues) {
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN(), '.'), "NAN");
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity(), '.'), "INF");
  EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity(), '.'), "-INF");
}

TEST(FloatToStr, IgnoresTheProcessLocale) {
  // A program with a window sets the process locale from the environment; the text must not
  // follow it (the separator is the caller's argument).
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The text setlocale returns may be overwritten by the next setlocale call, so it is copied
  // before the switch.
  std::string saved = previous ? previous : "C";
  // Both locales use a comma as their decimal separator; when neither is installed, the check
  // below still runs but proves nothing, which the skip reports.
  bool switched =
      std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
  EXPECT_EQ(FloatToStr(1.5, '.'), "1.5");
  // The locale is restored before the skip so that later tests run in the locale the process had.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_SKIP() << "no comma locale installed";
}

}  // namespace
