// The error dialogs' texts and their two full-stop rules, their headless form on standard
// error, and the start-up's guard and headless lines.

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/ApplicationErrors.h"
#include "platform/rtl/Exceptions.h"
#include "ui/ErrorDialogs.h"
#include "ui/StartUp.h"

namespace {

// The test binary runs on Qt's offscreen platform, which IsHeadless must count as having no
// display. The standard-error checks below depend on this.
TEST(ErrorDialogs, OffscreenPlatformCountsAsHeadless) { EXPECT_TRUE(IsHeadless()); }

// The title is taken from the running executable's file name, here the test binary's.
TEST(ErrorDialogs, TitleIsTheExecutablesFileName) { EXPECT_EQ(ApplicationTitle(), "ui_tests"); }

// A message without a final full stop gets one; a message that already ends with a stop is written
// unchanged. Each message goes on one line.
TEST(ErrorDialogs, ErrorDialogWritesTheMessageWithFullStopToStderrWhenHeadless) {
  ::testing::internal::CaptureStderr();
  ShowErrorDialog(ESocketError("Could not bind socket. Address and port are already in use."));
  ShowErrorDialog(EConvertError("'' is not a valid integer value"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Could not bind socket. Address and port are already in use.\n"
            "'' is not a valid integer value.\n");
}

// Library exceptions are named by their class, and standard ones by their std:: qualified name.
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
  // The offset is printed as 16 zero-padded upper-case hex digits, so 0x4A3F10 gives
  // 00000000004A3F10. The message line gets a stop unless it ends with one, so "what!" gets one
  // too, and an empty message stays empty.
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
  // The module is named after the executable, and offset 0x1234 prints as 0000000000001234.
  ShowApplicationError(EOraError("Database folder 'nowhere' not found"), 0x1234);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Exception EOraError in module ui_tests at 0000000000001234.\n"
            "Database folder 'nowhere' not found.\n");
}

struct FullStopCase {
  const char* message;
  const char* dialog;   // ErrorDialogMessage
  const char* startUp;  // StartUpFailureMessage
};

class FullStopRules : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(FullStopRules, DialogAndStartUpReportEndTheMessageEachByItsRule) {
  EXPECT_EQ(ErrorDialogMessage(GetParam().message), GetParam().dialog);
  EXPECT_EQ(StartUpFailureMessage(GetParam().message), GetParam().startUp);
}

// The dialog compares the last character with '.', which is code 0x2E. '!' (0x21), ')' (0x29) and
// '-' (0x2D) lie below it, while '/' (0x2F) and Cyrillic letters lie above. An empty message gets
// no stop from either rule.
INSTANTIATE_TEST_SUITE_P(
    Messages, FullStopRules,
    ::testing::Values(FullStopCase{"failed", "failed.", "failed."},
                      FullStopCase{"done.", "done.", "done."}, FullStopCase{"", "", ""},
                      // Coded below the full stop: the dialog leaves it, the report adds a stop.
                      FullStopCase{"what!", "what!", "what!."},
                      FullStopCase{"(port 80)", "(port 80)", "(port 80)."},
                      FullStopCase{"-", "-", "-."},
                      // Coded above: both add one.
                      FullStopCase{"path/", "path/.", "path/."},
                      FullStopCase{"ошибка", "ошибка.", "ошибка."}));

TEST(RunStartUp, PassesTheExitCodeOfAStartUpThatSucceeds) {
  // The start-up's return value is passed through unchanged, not only 0.
  EXPECT_EQ(RunStartUp([] { return 0; }), 0);
  EXPECT_EQ(RunStartUp([] { return 7; }), 7);
}

TEST(RunStartUp, AnyExceptionGivesTheApplicationErrorReportAndExitCode1) {
  ::testing::internal::CaptureStderr();
  // Every kind of throw gives exit code 1 and a two-line report. A thrown value that is no
  // exception class is reported as class Exception with the message "Unknown exception".
  EXPECT_EQ(RunStartUp([]() -> int { throw ESocketError("window failed"); }), 1);
  EXPECT_EQ(RunStartUp([]() -> int { throw std::logic_error("broken!"); }), 1);
  EXPECT_EQ(RunStartUp([]() -> int { throw 42; }), 1);
  const std::string report = ::testing::internal::GetCapturedStderr();
  // The anchors ^ and $ allow nothing else on standard error. The addresses may have any value but
  // must be 16 upper-case hex digits.
  EXPECT_TRUE(std::regex_search(
      report, std::regex("^Exception ESocketError in module ui_tests at [0-9A-F]{16}\\.\n"
                         "window failed\\.\n"
                         "Exception std::logic_error in module ui_tests at [0-9A-F]{16}\\.\n"
                         "broken!\\.\n"
                         "Exception Exception in module ui_tests at [0-9A-F]{16}\\.\n"
                         "Unknown exception\\.\n$")))
      << report;
}

TEST(StartUpLines, NameVersionSettingsAndBothDatabaseFolders) {
  TSettings settings;
  // With default settings, the lines name the built-in settings and the demo-db folders with
  // accounts ASUTP and LAB.
  EXPECT_EQ(StartUpLines("ВебСервер по Динамике цеха вер.05.03.2024", settings),
            (std::vector<std::string>{
                "ВебСервер по Динамике цеха вер.05.03.2024", "Settings: built-in settings",
                "DBAsutp: demo-db/asutp, account ASUTP", "DBHim: demo-db/lab, account LAB"}));
  // Setting the source file and DBHim changes only the settings line and the DBHim line.
  settings.SourceFile = "conf/settings.json";
  settings.DBHim = {"/srv/lab", "LAB2"};
  const auto lines = StartUpLines("caption", settings);
  EXPECT_EQ(lines[1], "Settings: conf/settings.json");
  EXPECT_EQ(lines[3], "DBHim: /srv/lab, account LAB2");
}

TEST(StartUpLines, PortNotOpenedNamesThePort) {
  // The message must name the port number it was given.
  EXPECT_NE(PortNotOpenedText(8081).find("Port 8081 could not be opened"), std::string::npos);
}

}  // namespace
