// The error dialogs' texts, and their headless form on standard error.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/rtl/Exceptions.h"
#include "ui/ErrorDialogs.h"

namespace {

TEST(ErrorDialogs, OffscreenPlatformCountsAsHeadless) { EXPECT_TRUE(IsHeadless()); }

TEST(ErrorDialogs, TitleIsTheExecutablesFileName) { EXPECT_EQ(ApplicationTitle(), "ui_tests"); }

TEST(ErrorDialogs, ErrorDialogWritesTheMessageWithFullStopToStderrWhenHeadless) {
  ::testing::internal::CaptureStderr();
  ShowErrorDialog(ESocketError("Could not bind socket. Address and port are already in use."));
  ShowErrorDialog(EConvertError("'' is not a valid integer value"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Could not bind socket. Address and port are already in use.\n"
            "'' is not a valid integer value.\n");
}

TEST(ErrorDialogs, ClassNameOfSystemAndStandardExceptions) {
  EXPECT_EQ(ExceptionClassName(EOraError("x")), "EOraError");
  EXPECT_EQ(ExceptionClassName(ESettingsError("x")), "ESettingsError");
  EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), "std::runtime_error");
}

struct ApplicationErrorCase {
  const char* message;
  const char* expectedSecondLine;
};

class ApplicationErrorTextCases : public ::testing::TestWithParam<ApplicationErrorCase> {};

TEST_P(ApplicationErrorTextCases, NamesClassModuleOffsetThenTheMessage) {
  EXPECT_EQ(ApplicationErrorText("EOraError", "dynserver", 0x4A3F10, GetParam().message),
            std::string("Exception EOraError in module dynserver at 00000000004A3F10.\n") +
                GetParam().expectedSecondLine + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ApplicationErrorTextCases,
    ::testing::Values(ApplicationErrorCase{"cannot open db/x/ASUTP.sqlite",
                                           "cannot open db/x/ASUTP.sqlite."},
                      ApplicationErrorCase{"ends with a stop.", "ends with a stop."},
                      ApplicationErrorCase{"what!", "what!."}, ApplicationErrorCase{"", ""}));

TEST(ErrorDialogs, ApplicationErrorGoesToStderrWhenHeadless) {
  ::testing::internal::CaptureStderr();
  ShowApplicationError(EOraError("Database folder 'nowhere' not found"), 0x1234);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Exception EOraError in module ui_tests at 0000000000001234.\n"
            "Database folder 'nowhere' not found.\n");
}

}  // namespace
