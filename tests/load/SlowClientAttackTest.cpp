// A slow-client attack on a server whose process may open only a few hundred files: more
// connections than it has descriptors, each holding back its request. The server keeps
// accepting, closes the connections that have waited longest to make room, serves normal
// requests throughout, and keeps descriptors for the rest of the program.
//
// The server runs in a child process of its own, so that lowering its open-file limit touches
// nothing else; this process is the attacker and the normal client.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "ProcessData.h"
#include "RawHttpClient.h"
#include "ServiceFixture.h"

namespace {

using namespace std::chrono_literals;

constexpr rlim_t kServerOpenFiles = 256;
constexpr int kAttackers = 600;
constexpr int kReservedFilesWanted = 32;

// Exit codes of the server process.
constexpr int kServerOk = 0;
constexpr int kServerNoFile = 3;
constexpr int kServerFailed = 4;

// Runs the server under the lowered limit until `quit` reads end-of-file; then checks that it can
// still open files. Never returns.
[[noreturn]] void RunServer(int portPipe, int quit) {
  int code = kServerOk;
  try {
    const rlimit limit{kServerOpenFiles, kServerOpenFiles};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(kServerFailed);
    ServiceServer server(ProcessData(), {});
    server.server->SetActive(false);
    server.server->Limits.ReservedFiles = kReservedFilesWanted;
    server.server->SetActive(true);
    const std::uint16_t port = server.server->BoundPort();
    if (::write(portPipe, &port, sizeof port) != sizeof port) ::_exit(kServerFailed);
    char byte;
    while (::read(quit, &byte, 1) > 0) {
    }
    // The reserve is intact: the rest of the program can open files.
    for (int i = 0; i < kReservedFilesWanted / 2; ++i) {
      const int file = ::open("/dev/null", O_RDONLY);
      if (file < 0) code = kServerNoFile;
      if (file >= 0) ::close(file);
    }
  } catch (...) {
    code = kServerFailed;
  }
  ::_exit(code);
}

TEST(SlowClientAttackTest, NormalClientsAreServedAtTheOpenFileLimit) {
  rlimit own{};
  ::getrlimit(RLIMIT_NOFILE, &own);
  if (own.rlim_max < kAttackers + 256) GTEST_SKIP() << "too few open files for the attacker";
  own.rlim_cur = own.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &own);

  int portPipe[2];
  int quitPipe[2];
  ASSERT_EQ(::pipe(portPipe), 0);
  ASSERT_EQ(::pipe(quitPipe), 0);
  const pid_t server = ::fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    ::close(portPipe[0]);
    ::close(quitPipe[1]);
    RunServer(portPipe[1], quitPipe[0]);
  }
  ::close(portPipe[1]);
  ::close(quitPipe[0]);
  std::uint16_t port = 0;
  ASSERT_EQ(::read(portPipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ::close(portPipe[0]);

  const auto served = [port] {
    try {
      RawHttpClient client(port);
      return client.Exchange(MakeRequest("GET", "/ver")).Status == 200;
    } catch (const std::exception&) {
      return false;
    }
  };
  EXPECT_TRUE(served());

  // More slow clients than the server has descriptors, each with a request begun; a normal
  // request every 50 connections.
  std::vector<std::unique_ptr<RawHttpClient>> attackers;
  int servedDuringAttack = 0;
  int normalRequests = 0;
  for (int i = 0; i < kAttackers; ++i) {
    attackers.push_back(std::make_unique<RawHttpClient>(port));
    attackers.back()->TrySend("GET /ver HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    if (i % 50 == 49) {
      ++normalRequests;
      if (served()) ++servedDuringAttack;
    }
  }
  EXPECT_EQ(servedDuringAttack, normalRequests);
  EXPECT_TRUE(served());
  // The connections that waited longest were closed to make room.
  EXPECT_TRUE(attackers.front()->ClosedByServer());

  EXPECT_EQ(::waitpid(server, nullptr, WNOHANG), 0) << "the server process ended";
  ::close(quitPipe[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(server, &status, 0), server);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), kServerOk);
}

}  // namespace
