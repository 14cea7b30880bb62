// The built program as a process: start-up on fixture databases with a settings file and its
// headless start-up lines, the four routes, the failed start-up, the port taken at start, the
// end by SIGTERM or SIGINT, and the request log's memory bound under long requests.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ExclusiveLock.h"
#include "FixtureDb.h"
#include "HttpTestClient.h"
#include "TempFolder.h"
#include "TestPorts.h"

using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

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

ChildProcess StartHeadless(const TempFolder& folder, std::vector<std::string> env = {}) {
  env.push_back("QT_QPA_PLATFORM=offscreen");
  return ChildProcess(kProgram, folder.Path(), env);
}

// The resident memory of a process in KB, from /proc/<pid>/status; 0 when it cannot be read.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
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

// Hundreds of chemistry requests queued behind a database locked by a writer: SIGTERM still ends
// the program at once (the queued requests are dropped, the busy wait gives up), cleanly.
TEST_F(ProgramTest, SigtermWithHundredsOfRequestsQueuedOnALockedDatabaseEndsAtOnce) {
  folder_.Write("settings.json", Settings(asutp_.Folder(), lab_.Folder(), 0));
  ChildProcess program = StartHeadless(folder_);
  ASSERT_TRUE(program.WaitForOutput("Listening on port", 30s)) << program.Stderr();
  const std::uint16_t port = AnnouncedPort(program.Stdout());
  ASSERT_NE(port, 0);
  ExclusiveLock lock(lab_.SchemaFile("LAB"));

  // Requests sent on connections of their own, without waiting for the replies.
  boost::asio::io_context io;
  std::vector<boost::asio::ip::tcp::socket> waiting;
  const std::string request = "GET /him?days=1 HTTP/1.1\r\nHost: localhost\r\n\r\n";
  for (int i = 0; i < 300; ++i) {
    waiting.emplace_back(io);
    waiting.back().connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::asio::write(waiting.back(), boost::asio::buffer(request));
  }
  std::this_thread::sleep_for(300ms);  // they reach the laboratory database's lane

  const auto begin = std::chrono::steady_clock::now();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(2s), std::optional<int>(0)) << program.Stderr();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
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

TEST_F(ProgramTest, PortInUseAtStartEndsAHeadlessRunWithExitCode1) {
  test_ports::PortBlocker blocker;
  folder_.Write("settings.json", Settings(asutp_.Folder(), lab_.Folder(), blocker.Port()));
  ChildProcess program = StartHeadless(folder_);
  // Without a window nothing could open the port later: the error and the port on standard
  // error, then the end.
  EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(1)) << program.Stderr();
  EXPECT_EQ(program.Stderr(),
            "Could not bind socket. Address and port are already in use.\n"
            "Port " +
                std::to_string(blocker.Port()) +
                " could not be opened, and without a window nothing can open it later: the "
                "program ends.\n");
  EXPECT_EQ(program.Stdout().find("Listening"), std::string::npos);
}

TEST_F(ProgramTest, HeadlessStartUpLinesNameVersionSettingsAndDatabasesBeforeListening) {
  folder_.Write("settings.json", Settings(asutp_.Folder(), lab_.Folder(), 0));
  // No runtime folder in the environment: the program makes its own under TMPDIR, quietly.
  const std::string temporary = folder_.Path() + "/tmp";
  std::filesystem::create_directory(temporary);
  ChildProcess program = StartHeadless(folder_, {"XDG_RUNTIME_DIR", "TMPDIR=" + temporary});
  ASSERT_TRUE(program.WaitForOutput("Listening on port", 30s)) << program.Stderr();
  ASSERT_TRUE(program.WaitForOutput("\n", 5s));
  std::vector<std::string> lines;
  std::istringstream out(program.Stdout());
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << program.Stdout();
  EXPECT_TRUE(std::regex_match(lines[0],
                               std::regex(R"(ВебСервер по Динамике цеха вер\.\d\d\.\d\d\.\d{4})")))
      << lines[0];
  EXPECT_EQ(lines[1], "Settings: settings.json");
  EXPECT_EQ(lines[2], "DBAsutp: " + asutp_.Folder() + ", account ASUTP");
  EXPECT_EQ(lines[3], "DBHim: " + lab_.Folder() + ", account LAB");
  EXPECT_TRUE(std::regex_match(lines[4], std::regex("Listening on port [0-9]+"))) << lines[4];
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary),
                          std::filesystem::directory_iterator()),
            1);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(0)) << program.Stderr();
  EXPECT_EQ(program.Stderr().find("XDG_RUNTIME_DIR"), std::string::npos) << program.Stderr();
  EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the runtime folder stayed behind";
}

TEST_F(ProgramTest, LongRequestsKeepMemoryBoundedAndSigtermEndsTheRunPromptly) {
  folder_.Write("settings.json", Settings(asutp_.Folder(), lab_.Folder(), 0));
  ChildProcess program = StartHeadless(folder_);
  ASSERT_TRUE(program.WaitForOutput("Listening on port", 30s)) << program.Stderr();
  const std::uint16_t port = AnnouncedPort(program.Stdout());
  const long startKb = ResidentKb(program.Pid());
  ASSERT_GT(startKb, 0);

  // Each request: a 24 KB query string (logged three times: request line, decoded items, query)
  // and 16 headers of 1 KB, within the server's header budget. Standard output is not read
  // meanwhile, so the log also meets an output that takes nothing.
  const std::string target = "/ver?x=" + std::string(24 * 1024, 'q');
  http_test::HeaderList headers;
  for (int i = 0; i < 16; ++i)
    headers.emplace_back("X-Long-" + std::to_string(i), std::string(1024, 'h'));
  constexpr int kThreads = 4;
  constexpr int kRequestsPerThread = 750;
  std::atomic<int> served{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kThreads; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < kRequestsPerThread; ++i) {
        try {
          if (http_test::Get(port, target, headers).status == 200) ++served;
        } catch (const std::exception&) {
        }
      }
      ++finished;
    });
  }
  long peakKb = 0;
  while (finished < kThreads) {
    peakKb = std::max(peakKb, ResidentKb(program.Pid()));
    std::this_thread::sleep_for(20ms);
  }
  for (auto& client : clients) client.join();
  peakKb = std::max(peakKb, ResidentKb(program.Pid()));
  EXPECT_EQ(served, kThreads * kRequestsPerThread);
  // The log's queue holds at most a few MB whatever the requests carry (uncut, these requests
  // would log about 300 MB). Under AddressSanitizer freed memory stays in its quarantine, so the
  // resident size says nothing about the program's own bound there.
  if (!kAddressSanitizer) {
    EXPECT_LT(peakKb - startKb, 120 * 1024)
        << "start " << startKb << " KB, peak " << peakKb << " KB";
  }

  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(2s), std::optional<int>(0)) << program.Stderr();
  EXPECT_NE(program.Stdout().find("…[cut]\n"), std::string::npos);
  EXPECT_TRUE(
      std::regex_search(program.Stdout(), std::regex("\n\\.\\.\\. [0-9]+ log lines dropped\n")));
}

}  // namespace
