// The built program as a process: start-up on fixture databases with a settings file, the four
// routes, the failed start-up, the port taken at start, and the end by SIGTERM or SIGINT.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>

#include "ChildProcess.h"
#include "FixtureDb.h"
#include "HttpTestClient.h"
#include "TempFolder.h"
#include "TestPorts.h"

using namespace std::chrono_literals;

namespace {

const char* const kProgram = DYN_SERVER_PATH;

std::string Settings(const std::string& asutpFolder, const std::string& labFolder, int port) {
  return "{\n"
         "  \"DBAsutp\": { \"Server\": \"" +
         asutpFolder +
         "\", \"Username\": \"ASUTP\" },\n"
         "  \"DBHim\": { \"Server\": \"" +
         labFolder +
         "\", \"Username\": \"LAB\" },\n"
         "  \"ServicePort\": " +
         std::to_string(port) +
         ",\n"
         "  \"LogLines\": 200\n"
         "}\n";
}

// The port from the program's "Listening on port N" line; 0 when there is none.
std::uint16_t AnnouncedPort(const std::string& output) {
  std::smatch match;
  if (!std::regex_search(output, match, std::regex("Listening on port ([0-9]+)"))) return 0;
  return static_cast<std::uint16_t>(std::stoi(match[1]));
}

ChildProcess StartHeadless(const TempFolder& folder) {
  return ChildProcess(kProgram, folder.Path(), {"QT_QPA_PLATFORM=offscreen"});
}

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    asutp_.Exec("EPP", "INSERT INTO EPP_CAT_OPER VALUES (11, 'Продувка', 30);");
    asutp_.Exec("CNV", "INSERT INTO CNV_out_data VALUES (1, 11, 272, 1001);");
    lab_.Exec("LAB", "INSERT INTO probs (TIPPROBY, DATA, NPLAV, NPROB) VALUES ('t', " +
                         std::to_string(JulianNow()) + ", 123456, 7);");
  }

  FixtureDb asutp_ = FixtureDb::Asutp();
  FixtureDb lab_ = FixtureDb::Lab();
  TempFolder folder_{"dynprogram"};
};

TEST_F(ProgramTest, ServesTheFourRoutesHeadlessAndEndsCleanlyOnSigterm) {
  folder_.Write("settings.json", Settings(asutp_.Folder(), lab_.Folder(), 0));
  ChildProcess program = StartHeadless(folder_);
  ASSERT_TRUE(program.WaitForOutput("Listening on port", 30s)) << program.Stderr();
  const std::uint16_t port = AnnouncedPort(program.Stdout());
  ASSERT_NE(port, 0);

  const auto ver = http_test::Get(port, "/ver");
  EXPECT_EQ(ver.status, 200);
  EXPECT_TRUE(std::regex_match(ver.body, std::regex(R"(\{"Версия": "вер\.\d\d\.\d\d\.\d{4}"\})")))
      << ver.body;
  const auto tovrel = http_test::Get(port, "/api/tovrel");
  EXPECT_EQ(tovrel.status, 200);
  EXPECT_EQ(tovrel.body.rfind(R"([{"PL_NUM":"1001","name":"Продувка","code_oper":"11"},)", 0), 0u)
      << tovrel.body;
  const auto dynmnlz = http_test::Get(port, "/dynmnlz");
  EXPECT_EQ(dynmnlz.status, 200);
  EXPECT_EQ(dynmnlz.body, R"([{"num_pl":""},{"num_pl":""},{"num_pl":""},{"num_pl":""}])");
  const auto him = http_test::Get(port, "/him?npl=123456");
  EXPECT_EQ(him.status, 200);
  EXPECT_NE(him.body.find("\"123456\""), std::string::npos) << him.body;

  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(0)) << program.Stderr();
  EXPECT_FALSE(http_test::CanConnect(port));
}

TEST_F(ProgramTest, SigintEndsTheProgramLikeClosingTheWindow) {
  folder_.Write("settings.json", Settings(asutp_.Folder(), lab_.Folder(), 0));
  ChildProcess program = StartHeadless(folder_);
  ASSERT_TRUE(program.WaitForOutput("Listening on port", 30s)) << program.Stderr();
  const std::uint16_t port = AnnouncedPort(program.Stdout());
  program.Signal(SIGINT);
  EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(0)) << program.Stderr();
  EXPECT_FALSE(http_test::CanConnect(port));
}

TEST_F(ProgramTest, UnreachableDatabaseEndsWithExitCode1BeforeThePortOpens) {
  const std::uint16_t port = test_ports::FreePort();
  const std::string missing = asutp_.Folder() + "-missing";
  folder_.Write("settings.json", Settings(missing, lab_.Folder(), port));
  ChildProcess program = StartHeadless(folder_);
  EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(1));
  EXPECT_TRUE(std::regex_search(
      program.Stderr(),
      std::regex("(^|\n)Exception EOraError in module dynserver at [0-9A-F]{16}\\.\n[^\n]*\\.\n$")))
      << program.Stderr();
  EXPECT_NE(program.Stderr().find(missing), std::string::npos) << program.Stderr();
  EXPECT_EQ(program.Stdout().find("Listening"), std::string::npos);
  EXPECT_FALSE(http_test::CanConnect(port));
}

TEST_F(ProgramTest, BrokenSettingsFileTakesTheSameRoad) {
  folder_.Write("settings.json", "{ \"ServicePort\": ");
  ChildProcess program = StartHeadless(folder_);
  EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(1));
  EXPECT_TRUE(std::regex_search(
      program.Stderr(),
      std::regex("(^|\n)Exception ESettingsError in module dynserver at [0-9A-F]{16}\\.\n")))
      << program.Stderr();
  EXPECT_EQ(program.Stdout().find("Listening"), std::string::npos);
}

TEST_F(ProgramTest, PortInUseAtStartReportsAndKeepsRunningWithTheServerClosed) {
  test_ports::PortBlocker blocker;
  folder_.Write("settings.json", Settings(asutp_.Folder(), lab_.Folder(), blocker.Port()));
  ChildProcess program = StartHeadless(folder_);
  // The error goes to standard error; the program keeps running with its window.
  EXPECT_TRUE(
      program.WaitForError("Could not bind socket. Address and port are already in use.\n", 30s))
      << program.Stderr();
  EXPECT_EQ(program.Stdout().find("Listening"), std::string::npos);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(0)) << program.Stderr();
}

}  // namespace
