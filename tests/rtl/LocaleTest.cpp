// The host's decimal separator, and the override tests use.

#include <gtest/gtest.h>

#include "platform/rtl/Locale.h"

namespace {

// The host's own separator may be either character; the test only checks that an override wins and
// that '\0' clears it rather than setting a null separator.
TEST(Locale, OverrideReplacesAndRestoresTheSeparator) {
  const char fromEnvironment = DecimalSeparator();
  EXPECT_TRUE(fromEnvironment == '.' || fromEnvironment == ',');
  OverrideDecimalSeparator(',');
  EXPECT_EQ(DecimalSeparator(), ',');
  OverrideDecimalSeparator('.');
  EXPECT_EQ(DecimalSeparator(), '.');
  OverrideDecimalSeparator('\0');
  EXPECT_EQ(DecimalSeparator(), fromEnvironment);
  // The time separator stays ':' once the overrides are done.
  EXPECT_EQ(TimeSeparator(), ':');
}

}  // namespace

namespace {

struct LocaleCase {
  const char* name;
  char separator;
};

class SeparatorOfLocale : public testing::TestWithParam<LocaleCase> {};

// The separator comes from the locale name alone, so each case passes on a host with none of these
// locales installed.
TEST_P(SeparatorOfLocale, NeedsNoInstalledLocale) {
  EXPECT_EQ(DecimalSeparatorOfLocale(GetParam().name), GetParam().separator) << GetParam().name;
}

// Russian, Ukrainian, German and French names give a comma with or without a codeset or "@euro"
// suffix; English, "C", "C.UTF-8", "POSIX" and the empty name give a point.
INSTANTIATE_TEST_SUITE_P(Cases, SeparatorOfLocale,
                         testing::Values(LocaleCase{"ru_RU.UTF-8", ','}, LocaleCase{"ru_RU", ','},
                                         LocaleCase{"uk_UA.UTF-8", ','},
                                         LocaleCase{"de_DE@euro", ','},
                                         LocaleCase{"fr_FR.UTF-8", ','},
                                         LocaleCase{"en_US.UTF-8", '.'}, LocaleCase{"en_GB", '.'},
                                         LocaleCase{"C", '.'}, LocaleCase{"C.UTF-8", '.'},
                                         LocaleCase{"POSIX", '.'}, LocaleCase{"", '.'}));

}  // namespace
