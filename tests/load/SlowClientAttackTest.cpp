// A slow-client attack on a server whose process may open only a few hundred files: more
// connections than it has descriptors, each holding back its request. The server keeps
// accepting, closes the connections that have waited longest to make room, serves normal
// requests throughout, and keeps descriptors for the rest of the program.
//
// The server runs in a child process of its own, so that lowering its open-file limit touches
// nothing else; this process is the attacker and the normal client.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "RawHttpClient.h"
#include "ServerProcess.h"
#include "ServiceFixture.h"

namespace {

using namespace std::chrono_literals;

constexpr rlim_t kServerOpenFiles = 256;
constexpr int kAttackers = 600;
constexpr int kReservedFilesWanted = 32;

// Exit code of the server process when it cannot open files after the attack.
constexpr int kServerNoFile = 3;

// The server under the lowered open-file limit, with files reserved; once told to close, it
// checks that the rest of the program can still open files.
ServerChild LowFileLimitServerChild() {
  ServerChild child;
  child.prepare = [] {
    const rlimit limit{kServerOpenFiles, kServerOpenFiles};
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
  };
  child.configure = [](TRESTServicePooler& server) {
    server.Limits.ReservedFiles = kReservedFilesWanted;
  };
  child.atEnd = [] {
    int code = kServerOk;
    // The reserve is intact: the rest of the program can open files.
    for (int i = 0; i < kReservedFilesWanted / 2; ++i) {
      const int file = ::open("/dev/null", O_RDONLY);
      if (file < 0) code = kServerNoFile;
      if (file >= 0) ::close(file);
    }
    return code;
  };
  return child;
}

TEST(SlowClientAttackTest, NormalClientsAreServedAtTheOpenFileLimit) {
  rlimit own{};
  ::getrlimit(RLIMIT_NOFILE, &own);
  if (own.rlim_max < kAttackers + 256) GTEST_SKIP() << "too few open files for the attacker";
  own.rlim_cur = own.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &own);

  ServerProcess server(LowFileLimitServerChild());
  const std::uint16_t port = server.Port();
  ASSERT_NE(port, 0);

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

  EXPECT_TRUE(server.Running()) << "the server process ended";
  EXPECT_EQ(server.Stop(), kServerOk) << "above 128: ended by signal (code - 128)";
}

}  // namespace
