// The built program as a process: start-up on fixture databases with a settings file and its
// headless start-up lines, the four routes, the failed start-up, the port taken at start, the
// end by SIGTERM, SIGINT or SIGHUP, and the request log's memory bound under long requests.
// Hostile settings files, termination signals during the start-up, standard descriptors closed
// at start, and runtime folders left behind by earlier runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ExclusiveLock.h"
#include "FileLock.h"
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

// How long a start-up that must end promptly (a hostile settings file, a termination signal) may
// take at most; sanitizers slow the program's start several times.
constexpr auto kPromptly = kAddressSanitizer ? 5s : 2s;

namespace fs = std::filesystem;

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

// Waits until the program announces its port; the port, or 0 (the failure reported with the
// program's standard error) when it is not listening within 30 s.
std::uint16_t ListeningPort(ChildProcess& program) {
  if (!program.WaitForOutput("Listening on port", 30s)) {
    ADD_FAILURE() << "not listening: " << program.Stderr();
    return 0;
  }
  return AnnouncedPort(program.Stdout());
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

  // Writes the program's settings file: the fixture databases and the given port (0: any).
  void WriteSettings(int port = 0) {
    folder_.Write("settings.json", Settings(asutp_.Folder(), lab_.Folder(), port));
  }

  FixtureDb asutp_ = FixtureDb::Asutp();
  FixtureDb lab_ = FixtureDb::Lab();
  TempFolder folder_{"dynprogram"};
};

TEST_F(ProgramTest, ServesTheFourRoutesHeadlessAndEndsCleanlyOnSigterm) {
  WriteSettings();
  ChildProcess program = StartHeadless(folder_);
  const std::uint16_t port = ListeningPort(program);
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

class ProgramSignalTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramSignalTest, SignalOnceListeningEndsTheProgramLikeClosingTheWindow) {
  WriteSettings();
  ChildProcess program = StartHeadless(folder_);
  const std::uint16_t port = ListeningPort(program);
  ASSERT_NE(port, 0);
  ASSERT_EQ(http_test::Get(port, "/ver?signalled").status, 200);
  program.Signal(GetParam());
  EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(0)) << program.Stderr();
  EXPECT_FALSE(http_test::CanConnect(port));
  // The orderly end writes the log that was still queued (the writer gathers for 50 ms).
  EXPECT_NE(program.Stdout().find("GET /ver?signalled"), std::string::npos) << program.Stdout();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest, ::testing::Values(SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(strsignal(info.param)); });

// Hundreds of chemistry requests queued behind a database locked by a writer: SIGTERM still ends
// the program at once (the queued requests are dropped, the busy wait gives up), cleanly.
TEST_F(ProgramTest, SigtermWithHundredsOfRequestsQueuedOnALockedDatabaseEndsAtOnce) {
  WriteSettings();
  ChildProcess program = StartHeadless(folder_);
  const std::uint16_t port = ListeningPort(program);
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
  WriteSettings(blocker.Port());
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
  WriteSettings();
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
  WriteSettings();
  ChildProcess program = StartHeadless(folder_);
  const std::uint16_t port = ListeningPort(program);
  ASSERT_NE(port, 0);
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

// A settings file that no editor would write. Each ends the start-up promptly with exit code 1
// and a message of bounded length on standard error naming the file and the problem.
struct HostileSettings {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* problem;  // a part of the message after "Settings file "settings.json": "
};

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<HostileSettings> HostileSettingsFiles() {
  return {
      {"Nesting150000Deep", [](const std::string& p) { WriteFile(p, std::string(150000, '[')); },
       "is not valid JSON at line 1, column 150001: "},
      {"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "cannot be read: it is a FIFO (named pipe), not a regular file"},
      {"LinkToDevZero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "cannot be read: it is a character device, not a regular file"},
      {"Folder", [](const std::string& p) { fs::create_directory(p); },
       "cannot be read: it is a folder, not a regular file"},
      {"DanglingLink", [](const std::string& p) { fs::create_symlink(p + ".missing", p); },
       "cannot be read: it is a symbolic link to a file that does not exist"},
      {"TwoMegabyteValue",
       [](const std::string& p) {
         WriteFile(p, "{\"DBHim\": {\"Username\": \"" + std::string(2 << 20, 'u') + "\"}}");
       },
       "is too large: 2097179 bytes, and a settings file holds at most 1048576 bytes (1 MB)"},
      {"NulAfterTheValue",
       [](const std::string& p) { WriteFile(p, std::string("{}\0{\"ServicePort\": 1}", 21)); },
       "is not valid JSON at line 1, column 3: The document root must not be followed by other "
       "values."},
      {"TextAfterTheValue", [](const std::string& p) { WriteFile(p, "{}\n}"); },
       "is not valid JSON at line 2, column 1: The document root must not be followed by other "
       "values."},
      {"LongAccount",
       [](const std::string& p) {
         WriteFile(p, "{\"DBHim\": {\"Username\": \"" + std::string(1000000, 'u') + "\"}}");
       },
       "\"DBHim.Username\" must be at most 248 bytes long, not 1000000: \"uuuu"},
  };
}

class ProgramHostileSettingsTest : public ::testing::TestWithParam<HostileSettings> {
 protected:
  TempFolder folder_{"dynprogram"};
};

TEST_P(ProgramHostileSettingsTest, EndsPromptlyWithExitCode1AndAMessageNamingTheFile) {
  GetParam().make(folder_.File("settings.json"));
  const std::uint16_t port = 8081;  // the built-in port, never to be opened here
  const bool portWasFree = !http_test::CanConnect(port);
  ChildProcess program = StartHeadless(folder_);
  EXPECT_EQ(program.WaitForExit(kPromptly), std::optional<int>(1)) << program.Stderr();
  EXPECT_TRUE(std::regex_search(
      program.Stderr(),
      std::regex("(^|\n)Exception ESettingsError in module dynserver at [0-9A-F]{16}\\.\n")))
      << program.Stderr().substr(0, 1000);
  EXPECT_NE(
      program.Stderr().find(std::string("Settings file \"settings.json\": ") + GetParam().problem),
      std::string::npos)
      << program.Stderr().substr(0, 1000);
  EXPECT_LT(program.Stderr().size(), 500u);
  EXPECT_EQ(program.Stdout().find("Listening"), std::string::npos);
  if (portWasFree) {
    EXPECT_FALSE(http_test::CanConnect(port));
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, ProgramHostileSettingsTest,
                         ::testing::ValuesIn(HostileSettingsFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// The entries of a folder, by name.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

struct StartUpSignal {
  int signal;
  bool bigSettingsFile;  // a valid settings file of almost 1 MB
};

class ProgramStartUpSignalTest : public ProgramTest,
                                 public ::testing::WithParamInterface<StartUpSignal> {};

// The process-control database is locked by a writer, so the start-up waits in the database's
// busy wait (up to 5 s) when the signal comes: the signal ends it at once all the same.
TEST_P(ProgramStartUpSignalTest, EndsTheStartUpAtOnceWithExitCode0AndNoRuntimeFolderLeft) {
  std::string settings = Settings(asutp_.Folder(), lab_.Folder(), 0);
  if (GetParam().bigSettingsFile) settings += std::string(1000000, ' ');
  folder_.Write("settings.json", settings);
  const std::string temporary = folder_.File("tmp");
  fs::create_directory(temporary);
  ExclusiveLock writer(asutp_.SchemaFile("ASUTP"));
  ChildProcess program = StartHeadless(folder_, {"XDG_RUNTIME_DIR", "TMPDIR=" + temporary});
  // The runtime folder is made once the signals are blocked: from then on they are the
  // program's own.
  ASSERT_TRUE(WaitUntil([&] { return !Entries(temporary).empty(); }, 10s));
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(program.WaitForExit(1ms), std::nullopt) << "not stuck in the start-up";
  program.Signal(GetParam().signal);
  EXPECT_EQ(program.WaitForExit(kPromptly), std::optional<int>(0)) << program.Stderr();
  EXPECT_EQ(program.Stdout().find("Listening"), std::string::npos);
  EXPECT_TRUE(Entries(temporary).empty()) << "the runtime folder stayed behind";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ProgramStartUpSignalTest,
    ::testing::Values(StartUpSignal{SIGTERM, false}, StartUpSignal{SIGHUP, false},
                      StartUpSignal{SIGINT, false}, StartUpSignal{SIGTERM, true},
                      StartUpSignal{SIGHUP, true}),
    [](const auto& info) {
      return std::string(strsignal(info.param.signal)).substr(0, 4)  // "Hang", "Term", "Inte"
             + (info.param.bigSettingsFile ? "BigSettings" : "");
    });

class ProgramClosedDescriptorTest : public ProgramTest,
                                    public ::testing::WithParamInterface<int> {};

// Started with standard input, output or error closed, the program opens /dev/null in its place
// first: no descriptor it opens later takes the number, and what it writes there goes nowhere
// rather than into a socket or an event descriptor.
TEST_P(ProgramClosedDescriptorTest, StartsServesAndEndsWithDevNullInItsPlace) {
  const int closed = GetParam();
  const std::uint16_t port = test_ports::FreePort();
  WriteSettings(port);
  ChildProcess program(kProgram, folder_.Path(), {"QT_QPA_PLATFORM=offscreen"}, closed);
  ASSERT_TRUE(WaitUntil([&] { return http_test::CanConnect(port); }, 30s)) << program.Stderr();
  // Requests are logged while the descriptor is looked at.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(http_test::Get(port, "/ver").status, 200);
  const std::string descriptor =
      "/proc/" + std::to_string(program.Pid()) + "/fd/" + std::to_string(closed);
  std::error_code error;
  EXPECT_EQ(fs::read_symlink(descriptor, error), fs::path("/dev/null")) << error.message();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(0)) << program.Stderr();
  EXPECT_FALSE(http_test::CanConnect(port));
}

std::string DescriptorName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"StandardInput", "StandardOutput", "StandardError"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ProgramClosedDescriptorTest,
                         ::testing::Values(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO),
                         DescriptorName);

// A runtime folder as a run left it, with its lock file.
std::string LeftRuntimeFolder(const std::string& parent, const std::string& name) {
  const std::string path = parent + "/" + name;
  fs::create_directory(path);
  WriteFile(path + "/dynserver.lock", "");
  return path;
}

TEST_F(ProgramTest, RemovesRuntimeFoldersLeftBehindWhoseLockIsFreeAndKeepsItsOwnLocked) {
  WriteSettings();
  const std::string temporary = folder_.File("tmp");
  fs::create_directory(temporary);
  // Process id 1 always runs: only the locks tell these folders apart.
  const std::string crashed = LeftRuntimeFolder(temporary, "dynserver-runtime-1-aaaaaa");
  const std::string running = LeftRuntimeFolder(temporary, "dynserver-runtime-1-bbbbbb");
  const int holder = ::open((running + "/dynserver.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  ChildProcess program = StartHeadless(folder_, {"XDG_RUNTIME_DIR", "TMPDIR=" + temporary});
  ASSERT_TRUE(program.WaitForOutput("Listening on port", 30s)) << program.Stderr();
  EXPECT_FALSE(fs::exists(crashed));
  EXPECT_TRUE(fs::exists(running));
  const std::string own = temporary + "/dynserver-runtime-" + std::to_string(program.Pid()) + "-";
  std::string ownFolder;
  for (const std::string& name : Entries(temporary)) {
    if ((temporary + "/" + name).rfind(own, 0) == 0) ownFolder = temporary + "/" + name;
  }
  ASSERT_FALSE(ownFolder.empty()) << "no runtime folder named with the process id";
  EXPECT_FALSE(LockIsFree(ownFolder + "/dynserver.lock"));

  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(30s), std::optional<int>(0)) << program.Stderr();
  EXPECT_FALSE(fs::exists(ownFolder));
  EXPECT_TRUE(fs::exists(running));
  ::close(holder);
}

}  // namespace
