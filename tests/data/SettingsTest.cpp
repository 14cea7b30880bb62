#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempFolder.h"
#include "data/Settings.h"
#include "platform/rtl/Exceptions.h"

namespace {

namespace fs = std::filesystem;

// The name of the settings file that each test writes into a fresh temporary folder.
constexpr const char* kSettingsFile = "settings.json";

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

  settings = ReadSettings(folder.Write(kSettingsFile, "{}"));
  EXPECT_EQ(settings.DBAsutp.Server, "demo-db/asutp");
  EXPECT_EQ(settings.ServicePort, 8081);
}

struct BadFile {
  const char* text;
  const char* problem;  // a part of the error's message
};

class ReadSettingsBadFile : public ::testing::TestWithParam<BadFile> {};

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

struct SyntaxErrorCase {
  const char* text;
  const char* position;
};

class ReadSettingsSyntaxError : public ::testing::TestWithParam<SyntaxErrorCase> {};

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

TEST(ReadSettings, NamesTheFileItReadOrNoneForTheBuiltInValues) {
  TempFolder folder("dynsettings");
  const std::string path = folder.File(kSettingsFile);
  EXPECT_EQ(ReadSettings(path).SourceFile, "");
  folder.Write(kSettingsFile, "{}");
  EXPECT_EQ(ReadSettings(path).SourceFile, path);
}

TEST(ReadSettings, FolderInPlaceOfTheFileCannotBeRead) {
  TempFolder folder("dynsettings");
  fs::create_directory(folder.File(kSettingsFile));
  try {
    ReadSettings(folder.File(kSettingsFile));
    FAIL() << "a folder was read as settings";
  } catch (const ESettingsError& error) {
    EXPECT_NE(std::string(error.what()).find("cannot be read"), std::string::npos) << error.what();
  }
}

}  // namespace
