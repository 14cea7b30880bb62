// The version text: the executable's last-write date in local time, and the window caption
// built from it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "CalendarTime.h"
#include "TempFolder.h"
#include "UiTestSupport.h"
#include "platform/rtl/ExecutableDate.h"
#include "ui/Main.h"

namespace fs = std::filesystem;

namespace {

// Creates a file in the folder whose last-write time is the given moment; returns its path.
std::string FileWrittenAt(const TempFolder& folder, const std::string& name, std::time_t moment) {
  const std::string file = folder.Write(name, "x");
  timespec times[2] = {{moment, 0}, {moment, 0}};
  if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) throw std::runtime_error("utimensat");
  return file;
}

// Sets TZ for the lifetime of the object and restores the previous value.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

std::time_t UtcMoment(int year, int month, int day, int hour, int minute) {
  std::tm utc = CalendarTime(year, month, day, hour, minute);
  return timegm(&utc);
}

struct LocalDateCase {
  const char* zone;      // POSIX TZ text: "XYZ-3" is three hours ahead of universal time
  std::time_t written;   // the file's last-write moment
  const char* expected;  // its local date
};

class FileLastWriteDateByZone : public ::testing::TestWithParam<LocalDateCase> {};

TEST_P(FileLastWriteDateByZone, GivesTheLocalDate) {
  const LocalDateCase& c = GetParam();
  TempFolder folder("dynversion");
  const std::string file = FileWrittenAt(folder, "exe", c.written);
  ScopedTimeZone zone(c.zone);
  EXPECT_EQ(FileLastWriteDate(file), std::optional<std::string>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Zones, FileLastWriteDateByZone,
    ::testing::Values(
        // Late evening by universal time is already the next day three hours east.
        LocalDateCase{"XYZ-3", UtcMoment(2023, 12, 31, 22, 30), "01.01.2024"},
        LocalDateCase{"UTC0", UtcMoment(2023, 12, 31, 22, 30), "31.12.2023"},
        LocalDateCase{"XYZ+5", UtcMoment(2024, 1, 1, 3, 0), "31.12.2023"},
        // Day and month with leading zeros, four-digit year.
        LocalDateCase{"UTC0", UtcMoment(2024, 3, 5, 9, 7), "05.03.2024"}));

TEST(FileLastWriteDate, FailsForMissingFileFolderAndEmptyPath) {
  TempFolder folder("dynversion");
  EXPECT_EQ(FileLastWriteDate(folder.File("missing")), std::nullopt);
  EXPECT_EQ(FileLastWriteDate(folder.Path()), std::nullopt);
  EXPECT_EQ(FileLastWriteDate(""), std::nullopt);
}

TEST(FileLastWriteDate, FollowsASymbolicLinkToItsTarget) {
  TempFolder folder("dynversion");
  ScopedTimeZone zone("UTC0");
  const std::string target = FileWrittenAt(folder, "target", UtcMoment(2020, 5, 6, 12, 0));
  const fs::path link = folder.File("link");
  fs::create_symlink(target, link);
  EXPECT_EQ(FileLastWriteDate(link.string()), std::optional<std::string>("06.05.2020"));
}

TEST(ExecutablePath, NamesThisTestProgram) {
  EXPECT_EQ(fs::path(ExecutablePath()).filename(), "ui_tests");
  EXPECT_EQ(ExecutableFileName(), "ui_tests");
}

// The date of this test program by an independent route: stat and strftime.
std::string ThisProgramsDate() {
  struct stat status {};
  EXPECT_EQ(stat("/proc/self/exe", &status), 0);
  std::tm local{};
  localtime_r(&status.st_mtim.tv_sec, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y", &local);
  return text;
}

TEST(MainWindowVersion, CaptionShowsTheExecutablesDate) {
  CapturedErrors errors;
  TFMainOptions options;
  options.ServicePort = 0;
  TFMain window(options);
  const std::string version = window.GetVersionDate();
  EXPECT_EQ(version, "вер." + ThisProgramsDate());
  EXPECT_TRUE(std::regex_match(version, std::regex("вер\\.[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}")));
  EXPECT_EQ(window.windowTitle().toStdString(), "ВебСервер по Динамике цеха " + version);
}

TEST(MainWindowVersion, UnreadableDateGivesEmptyVersionAndCaptionEndingInOneBlank) {
  CapturedErrors errors;
  TempFolder folder("dynversion");
  TFMainOptions options;
  options.ServicePort = 0;
  options.VersionFile = folder.File("gone");
  TFMain window(options);
  EXPECT_EQ(window.GetVersionDate(), "");
  EXPECT_EQ(window.windowTitle().toStdString(), "ВебСервер по Динамике цеха ");
}

TEST(MainWindowVersion, FixedFileDateGivesTheDocumentedCaption) {
  CapturedErrors errors;
  TempFolder folder("dynversion");
  std::tm local = CalendarTime(2023, 12, 31, 12);
  TFMainOptions options;
  options.ServicePort = 0;
  options.VersionFile = FileWrittenAt(folder, "exe", mktime(&local));
  TFMain window(options);
  EXPECT_EQ(window.GetVersionDate(), "вер.31.12.2023");
  EXPECT_EQ(window.windowTitle().toStdString(), "ВебСервер по Динамике цеха вер.31.12.2023");
}

}  // namespace
