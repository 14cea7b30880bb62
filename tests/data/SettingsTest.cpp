/*
 * Checks how ReadSettings turns a JSON settings file into TSettings. A missing file gives built-in
 * values, and each key that is present overrides its built-in value. Malformed, mistyped,
 * out-of-range, oversized and non-regular files each end in an ESettingsError whose message names
 * the path and the problem. Syntax errors give the line and column as an editor counts them,
 * through TextPosition, and long or odd values appear through QuotedValue so that messages stay
 * short. Each test works in its own TempFolder: File gives a path without creating anything, and
 * Write creates the file and returns its path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "data/QuotedValue.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "platform/rtl/Exceptions.h"

namespace {

namespace fs = std::filesystem;

// The name of the settings file that each test writes into a fresh temporary folder.
constexpr const char* kSettingsFile = "settings.json";

// A path with nothing at it is no error, and ReadSettings falls back to the built-in values listed
// here.
TEST(ReadSettings, MissingFileGivesTheBuiltInValues) {
  TempFolder folder("dynsettings");
  const TSettings settings = ReadSettings(folder.File(kSettingsFile));
  EXPECT_EQ(settings.DBAsutp.Server, "demo-db/asutp");
  EXPECT_EQ(settings.DBAsutp.Username, "ASUTP");
  EXPECT_EQ(settings.DBHim.Server, "demo-db/lab");
  EXPECT_EQ(settings.DBHim.Username, "LAB");
  EXPECT_EQ(settings.ServicePort, 8081);
  EXPECT_EQ(settings.LogLines, 10000);
}

// The file starts with a UTF-8 byte-order mark, which must be skipped. DBHim gives only Username,
// so its Server keeps the built-in value: defaults apply key by key, also inside a nested object.
TEST(ReadSettings, EveryKeyIsReadAndMissingKeysKeepTheirBuiltInValues) {
  TempFolder folder("dynsettings");
  TSettings settings = ReadSettings(folder.Write(
      kSettingsFile,
      "\xEF\xBB\xBF{ \"DBAsutp\": {\"Server\": \"/srv/asutp\", \"Username\": \"A2\"},\n"
      "  \"DBHim\": {\"Username\": \"LAB2\"}, \"ServicePort\": 9090, \"LogLines\": 50 }"));
  EXPECT_EQ(settings.DBAsutp.Server, "/srv/asutp");
  EXPECT_EQ(settings.DBAsutp.Username, "A2");
  EXPECT_EQ(settings.DBHim.Server, "demo-db/lab");
  EXPECT_EQ(settings.DBHim.Username, "LAB2");
  EXPECT_EQ(settings.ServicePort, 9090);
  EXPECT_EQ(settings.LogLines, 50);

  // Reading again into the same variable replaces every field, so an empty object brings back the
  // built-in values and not those of the earlier file.
  settings = ReadSettings(folder.Write(kSettingsFile, "{}"));
  EXPECT_EQ(settings.DBAsutp.Server, "demo-db/asutp");
  EXPECT_EQ(settings.ServicePort, 8081);
}

// One rejected file: text is its whole content, and the error message must hold problem as a
// substring.
struct BadFile {
  const char* text;
  const char* problem;  // a part of the error's message
};

class ReadSettingsBadFile : public ::testing::TestWithParam<BadFile> {};

// Each case must throw ESettingsError, and returning from ReadSettings fails the test. The message
// must contain both the full path and the problem text.
TEST_P(ReadSettingsBadFile, StopsWithAnErrorNamingTheFileAndTheProblem) {
  const BadFile& c = GetParam();
  TempFolder folder("dynsettings");
  const std::string path = folder.Write(kSettingsFile, c.text);
  try {
    ReadSettings(path);
    FAIL() << "accepted: " << c.text;
  } catch (const ESettingsError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(c.problem), std::string::npos) << message;
  }
}

// Keys are matched case-sensitively, and nested unknown keys are named by their dotted path.
// Integers reject strings, fractions and null. ServicePort must fit 0 to 65535 and LogLines must
// be at least 1. A key repeated in one object is an error rather than a last-wins override.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReadSettingsBadFile,
    ::testing::Values(BadFile{"", "is not valid JSON"}, BadFile{"{", "is not valid JSON"},
                      BadFile{"{\"ServicePort\": 8081,}", "is not valid JSON"},
                      BadFile{"{\"LogLines\": 10} x", "is not valid JSON"},
                      BadFile{"[]", "must hold one JSON object"},
                      BadFile{"{\"Port\": 8081}", "unknown key \"Port\""},
                      BadFile{"{\"dbasutp\": {}}", "unknown key \"dbasutp\""},
                      BadFile{"{\"DBAsutp\": {\"Server\": \"x\", \"Password\": \"y\"}}",
                              "unknown key \"DBAsutp.Password\""},
                      BadFile{"{\"DBHim\": \"demo-db/lab\"}", "\"DBHim\" must be an object"},
                      BadFile{"{\"DBHim\": {\"Server\": 5}}", "\"DBHim.Server\" must be a string"},
                      BadFile{"{\"ServicePort\": \"8081\"}", "\"ServicePort\" must be an integer"},
                      BadFile{"{\"ServicePort\": 8081.5}", "\"ServicePort\" must be an integer"},
                      BadFile{"{\"ServicePort\": 70000}",
                              "\"ServicePort\" must lie from 0 to 65535"},
                      BadFile{"{\"LogLines\": -1}", "\"LogLines\" must lie from 1"},
                      BadFile{"{\"LogLines\": null}", "\"LogLines\" must be an integer"},
                      BadFile{"{\"ServicePort\": 1, \"ServicePort\": 2}",
                              "\"ServicePort\" appears more than once"}));

// text is the file content, and position is the expected "line L, column C" part of the message.
struct SyntaxErrorCase {
  const char* text;
  const char* position;
};

class ReadSettingsSyntaxError : public ::testing::TestWithParam<SyntaxErrorCase> {};

// The message must contain "is not valid JSON at ", then the position, then ": ", so the position
// sits in a fixed place before the parser's own description.
TEST_P(ReadSettingsSyntaxError, NamesTheLineAndColumnAnEditorShows) {
  TempFolder folder("dynsettings");
  try {
    ReadSettings(folder.Write(kSettingsFile, GetParam().text));
    FAIL() << "accepted: " << GetParam().text;
  } catch (const ESettingsError& error) {
    EXPECT_NE(std::string(error.what())
                  .find(std::string("is not valid JSON at ") + GetParam().position + ": "),
              std::string::npos)
        << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReadSettingsSyntaxError,
    ::testing::Values(
        // A trailing comma: the closing brace on line 4 is where a name was missing.
        SyntaxErrorCase{"{\n  \"ServicePort\": 8081,\n  \"LogLines\": 10,\n}\n",
                        "line 4, column 1"},
        SyntaxErrorCase{"{ \"ServicePort\": }", "line 1, column 18"},
        // Columns count characters, not bytes; a byte-order mark is no column.
        SyntaxErrorCase{"\xEF\xBB\xBF{\"DBHim\": {\"Server\": \"лаб\" x}}", "line 1, column 28"},
        SyntaxErrorCase{"{\r\n\"LogLines\": 1\r\n\r\n  ]", "line 4, column 3"}));

TEST(TextPosition, CountsLinesAndCharactersFromOne) {
  EXPECT_EQ(TextPosition("", 0), "line 1, column 1");
  EXPECT_EQ(TextPosition("ab\ncd", 4), "line 2, column 2");
  EXPECT_EQ(TextPosition("жж\nж", 4), "line 1, column 3");
  EXPECT_EQ(TextPosition("ab", 99), "line 1, column 3");
}

// SourceFile stays empty while no file exists, and it holds the path exactly as passed once a file
// is read.
TEST(ReadSettings, NamesTheFileItReadOrNoneForTheBuiltInValues) {
  TempFolder folder("dynsettings");
  const std::string path = folder.File(kSettingsFile);
  EXPECT_EQ(ReadSettings(path).SourceFile, "");
  folder.Write(kSettingsFile, "{}");
  EXPECT_EQ(ReadSettings(path).SourceFile, path);
}

// Runs ReadSettings on path and returns the message of the ESettingsError it must throw.
std::string SettingsError(const std::string& path) {
  // ADD_FAILURE is used instead of FAIL because FAIL can only return from a void function. The
  // empty string returned keeps the caller's later checks running.
  try {
    ReadSettings(path);
  } catch (const ESettingsError& error) {
    return error.what();
  }
  ADD_FAILURE() << "accepted: " << path;
  return {};
}

// A settings file that no editor would write: each must end in an error that names the path and
// the problem, promptly, and in a message of bounded length.
struct HostileFile {
  const char* name;
  // Creates the file, folder, FIFO or link at the path the test gives; it runs before the timer
  // starts.
  std::function<void(const std::string& path)> make;
  const char* problem;  // a part of the error's message
};

void Write(const std::string& path, const std::string& text) {
  // Binary mode writes the bytes as given, so line breaks and the embedded NUL characters, which
  // the explicit string lengths below keep, reach the file unchanged.
  std::ofstream(path, std::ios::binary) << text;
}

// In the NUL cases the column is that of the NUL itself: column 3 after "{}" and column 15 after
// the 5. Reading /dev/zero never ends, so the kind of the link's target must be found before any
// reading. A link to itself only has to be called unreadable, whatever reason the system gives.
std::vector<HostileFile> HostileFiles() {
  return {
      {"Folder", [](const std::string& p) { fs::create_directory(p); },
       "cannot be read: it is a folder, not a regular file"},
      {"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "cannot be read: it is a FIFO (named pipe), not a regular file"},
      {"LinkToADevice", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "cannot be read: it is a character device, not a regular file"},
      {"DanglingLink", [](const std::string& p) { fs::create_symlink(p + "-missing", p); },
       "cannot be read: it is a symbolic link to a file that does not exist"},
      {"LinkLoop", [](const std::string& p) { fs::create_symlink(p, p); }, "cannot be read: "},
      {"LargerThanOneMegabyte",
       [](const std::string& p) {
         // 24 bytes of prefix, 2097152 letters and 3 closing bytes make the 2097179 bytes that the
         // message must report.
         Write(p, "{\"DBHim\": {\"Username\": \"" + std::string(2 * 1024 * 1024, 'u') + "\"}}");
       },
       "is too large: 2097179 bytes, and a settings file holds at most 1048576 bytes (1 MB)"},
      {"DeepNesting", [](const std::string& p) { Write(p, std::string(150000, '[')); },
       "is not valid JSON at line 1, column 150001: "},
      {"DeepNestingClosed",
       [](const std::string& p) { Write(p, std::string(150000, '[') + std::string(150000, ']')); },
       "must hold one JSON object"},
      {"DeepNestingInAValue",
       [](const std::string& p) {
         // Balanced brackets parse as one array, so only the type checks reject them. The nesting
         // cases show that 150000 levels still end within the time limit; the unclosed ones fail
         // at column 150001, just past the last bracket.
         Write(p, "{\"DBHim\": " + std::string(150000, '[') + std::string(150000, ']') + "}");
       },
       "\"DBHim\" must be an object"},
      {"NulAfterTheValue",
       [](const std::string& p) { Write(p, std::string("{}\0{\"ServicePort\": 1}", 21)); },
       "is not valid JSON at line 1, column 3: The document root must not be followed by other "
       "values."},
      {"NulInsideTheValue",
       [](const std::string& p) { Write(p, std::string("{\"LogLines\": 5\0}", 16)); },
       "is not valid JSON at line 1, column 15: "},
      {"TextAfterTheValue", [](const std::string& p) { Write(p, "{}\n\n  x"); },
       "is not valid JSON at line 3, column 3: The document root must not be followed by other "
       "values."},
      {"NulEscapedInAPath",
       [](const std::string& p) { Write(p, R"({"DBHim": {"Server": "lab\u0000/../x"}})"); },
       "\"DBHim.Server\" must not hold control characters: \"lab\\u0000/../x\""},
      {"LongAccount",
       [](const std::string& p) {
         // 921600 letters exceed the 248-byte limit. The message shows only the start of the
         // value, since QuotedValue keeps 64 characters, and this holds it under 400 characters.
         Write(p, "{\"DBHim\": {\"Username\": \"" + std::string(900 * 1024, 'u') + "\"}}");
       },
       "\"DBHim.Username\" must be at most 248 bytes long, not 921600: \"uuuu"},
      {"LongServer",
       [](const std::string& p) {
         // 5000 bytes exceed the 4095-byte limit for a server path.
         Write(p, "{\"DBAsutp\": {\"Server\": \"" + std::string(5000, 's') + "\"}}");
       },
       "\"DBAsutp.Server\" must be at most 4095 bytes long, not 5000: \"ssss"},
      {"LongUnknownKey",
       [](const std::string& p) { Write(p, "{\"" + std::string(900 * 1024, 'k') + "\": 1}"); },
       "unknown key \"kkkk"},
  };
}

class ReadSettingsHostileFile : public ::testing::TestWithParam<HostileFile> {};

TEST_P(ReadSettingsHostileFile, EndsPromptlyInABoundedErrorNamingThePath) {
  TempFolder folder("dynsettings");
  const std::string path = folder.File(kSettingsFile);
  // make runs before the clock starts, so only ReadSettings is timed.
  GetParam().make(path);
  const auto started = std::chrono::steady_clock::now();
  const std::string message = SettingsError(path);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // rfind from position 0 returning 0 means the message begins with the quoted path and a colon.
  EXPECT_EQ(message.rfind("Settings file \"" + path + "\": ", 0), 0u) << message;
  EXPECT_NE(message.find(GetParam().problem), std::string::npos) << message;
  // The size limit bounds the message even when the file holds megabytes of content.
  EXPECT_LT(message.size(), 400u) << message.substr(0, 400);
}

// Each case is named by its name field, which therefore must be a valid test name.
INSTANTIATE_TEST_SUITE_P(Settings, ReadSettingsHostileFile, ::testing::ValuesIn(HostileFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadSettings, AFileOfExactlyOneMegabyteIsRead) {
  TempFolder folder("dynsettings");
  std::string text = "{\"LogLines\": 7}";
  // Padding with spaces to exactly kSettingsFileMaxBytes shows the limit is inclusive: a file of
  // that size is read, not rejected.
  text += std::string(kSettingsFileMaxBytes - text.size(), ' ');
  EXPECT_EQ(ReadSettings(folder.Write(kSettingsFile, text)).LogLines, 7);
}

TEST(ReadSettings, ALinkToARegularFileIsRead) {
  TempFolder folder("dynsettings");
  const std::string target = folder.Write("real.json", "{\"LogLines\": 9}");
  // A link to a regular file passes the file-kind checks, and its target's content is read.
  fs::create_symlink(target, folder.File(kSettingsFile));
  EXPECT_EQ(ReadSettings(folder.File(kSettingsFile)).LogLines, 9);
}

TEST(ReadSettings, AMissingFolderOnThePathMeansNoFile) {
  TempFolder folder("dynsettings");
  // A missing parent folder is treated like a missing file: no error, built-in values and an empty
  // SourceFile.
  EXPECT_EQ(ReadSettings(folder.File("missing/settings.json")).SourceFile, "");
}

// Longer text is cut to 64 characters with an ellipsis inside the quotes. 70 two-byte letters keep
// 64 letters, 128 bytes, and never half of one.
TEST(QuotedValue, KeepsAtMost64CharactersCutOnAWholeCharacter) {
  EXPECT_EQ(QuotedValue("ASUTP"), "\"ASUTP\"");
  EXPECT_EQ(QuotedValue(std::string(64, 'a')), "\"" + std::string(64, 'a') + "\"");
  EXPECT_EQ(QuotedValue(std::string(65, 'a')), "\"" + std::string(64, 'a') + "…\"");
  std::string cyrillic;
  for (int i = 0; i < 70; ++i) cyrillic += "ж";
  std::string kept;
  for (int i = 0; i < 64; ++i) kept += "ж";
  EXPECT_EQ(QuotedValue(cyrillic), "\"" + kept + "…\"");
}

TEST(QuotedValue, WritesQuotesBackslashesAndControlCharactersAsEscapes) {
  EXPECT_EQ(QuotedValue(std::string("a\0b\n\"c\\", 7)), R"("a\u0000b\u000A\"c\\")");
}

}  // namespace
