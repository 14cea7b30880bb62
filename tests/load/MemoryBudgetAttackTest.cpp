// Connections that make the server hold memory, against a server whose memory budget is small:
// hundreds of unfinished header sections, then hundreds of unfinished 1 MB bodies. The server
// closes the connections that have held an incomplete request longest, serves normal requests
// throughout, stays within the budget plus the small state of each connection, and gives the
// memory back to the system after the attack.
//
// And a server that runs out of memory: a request whose buffer cannot grow gets a 500 reply, its
// connection closes, and the server goes on serving.
//
// The server runs in a child process of its own, with the allocator tuned as the program tunes
// it, so that its resident size and address space are its own; this process is the attacker and
// the normal client.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoadDriver.h"
#include "RawHttpClient.h"
#include "ServerProcess.h"
#include "ServiceFixture.h"
#include "platform/db/Allocator.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBudgetBytes = 16 * 1024 * 1024;
constexpr int kHeaderHolders = 300;
constexpr int kBodyHolders = 300;
// What the README states a connection holds beyond what the budget counts, with room to spare.
constexpr long kUncountedKbPerConnection = 4;
// The allocator's own slack over what is held (partly used blocks, per-thread arenas).
constexpr long kAllocatorSlackKb = 4 * 1024;
// Where the resident size must be back within 10 s of the attack's end.
constexpr long kAfterBurstKb = 4 * 1024;

// The resident memory of a process in KB, from /proc/<pid>/status; 0 when it cannot be read.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Commands to the server process, one byte each on its command pipe.
constexpr char kCapAddressSpace = 'c';  // no new mappings from now on
constexpr char kLiftCap = 'l';

// Limits the address space to what is mapped now: the allocator still serves from the space its
// arenas hold, but no larger block can be mapped.
void CapAddressSpace(bool cap) {
  rlimit limit{};
  ::getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = limit.rlim_max;
  if (cap) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmSize:", 0) == 0) limit.rlim_cur = std::stoul(line.substr(7)) * 1024;
    }
  }
  ::setrlimit(RLIMIT_AS, &limit);
}

// The server with the small budget, in a child process: the allocator tuned as the program
// tunes it, its address space capped and the cap lifted on command.
ServerChild BudgetServerChild() {
  ServerChild child;
  child.prepare = [] {
    TuneAllocatorForQueries();
    return true;
  };
  child.configure = [](TRESTServicePooler& server) {
    server.Limits.MaxBufferedBytes = kBudgetBytes;
  };
  child.onCommand = [](char command) { CapAddressSpace(command == kCapAddressSpace); };
  return child;
}

class BudgetServer {
 public:
  // Asks the server to close and waits for it; its exit code (ServerProcess::Stop).
  int Stop() { return process_.Stop(); }
  bool Running() const { return process_.Running(); }
  // Caps the server's address space to what it has mapped (or lifts the cap).
  void CapAddressSpace(bool cap) {
    ASSERT_TRUE(process_.Send(cap ? kCapAddressSpace : kLiftCap));
    std::this_thread::sleep_for(200ms);  // the server's main thread reads it at once
  }
  long ResidentKb() const { return ::ResidentKb(process_.Pid()); }
  std::uint16_t Port() const { return process_.Port(); }

  // A normal request on a new connection gets its reply.
  bool Serves() const {
    try {
      RawHttpClient client(Port());
      return client.Exchange(MakeRequest("GET", "/tovrel")).Status == 200 &&
             client.Exchange(MakeRequest("GET", "/ver")).Status == 200;
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  ServerProcess process_{BudgetServerChild()};
};

TEST(MemoryBudgetAttackTest, HeldRequestsStayWithinTheBudgetAndTheMemoryGoesBack) {
  rlimit own{};
  ::getrlimit(RLIMIT_NOFILE, &own);
  if (own.rlim_max < kHeaderHolders + kBodyHolders + 256) GTEST_SKIP() << "too few open files";
  own.rlim_cur = own.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &own);

  BudgetServer server;
  ASSERT_NE(server.Port(), 0);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(server.Serves());
  const long baselineKb = server.ResidentKb();
  ASSERT_GT(baselineKb, 0);

  // Each holder's request stops short of its end: about 64 KB of read buffer for a header,
  // 16 to 32 KB for a body whose bytes are dropped as they arrive. Unbounded, the headers alone
  // would hold 19 MB, and bodies kept whole 77 MB more.
  const std::string unfinishedHeader =
      "GET /ver HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(60 * 1024, 'h');
  const std::string unfinishedBody =
      "POST /ver HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n" +
      std::string(256 * 1024, 'b');
  std::vector<std::unique_ptr<RawHttpClient>> holders;
  long peakKb = baselineKb;
  int normalRequests = 0;
  int served = 0;
  for (int i = 0; i < kHeaderHolders + kBodyHolders; ++i) {
    holders.push_back(std::make_unique<RawHttpClient>(server.Port()));
    holders.back()->TrySend(i < kHeaderHolders ? unfinishedHeader : unfinishedBody);
    if (i % 50 == 49) {
      ++normalRequests;
      if (server.Serves()) ++served;
      peakKb = std::max(peakKb, server.ResidentKb());
    }
  }
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(30ms);
    peakKb = std::max(peakKb, server.ResidentKb());
  }
  EXPECT_EQ(served, normalRequests);
  const auto shed = std::count_if(holders.begin(), holders.end(), [](const auto& holder) {
    return holder->ClosedByServerAlready();
  });
  // The oldest incomplete requests were closed; the newest are still held.
  EXPECT_TRUE(holders.front()->ClosedByServerAlready());
  EXPECT_FALSE(holders.back()->ClosedByServerAlready());
  const long connections = kHeaderHolders + kBodyHolders;
  const long allowedKb = static_cast<long>(kBudgetBytes / 1024) +
                         connections * kUncountedKbPerConnection + kAllocatorSlackKb;
  std::cout << "baseline " << baselineKb << " KB, peak " << peakKb << " KB (+"
            << peakKb - baselineKb << " KB, allowed +" << allowedKb << " KB), " << shed << " of "
            << connections << " connections shed\n";
  // Under the sanitizers freed memory stays in their own pools: the resident size says nothing.
  if (!kSanitizedBuild) {
    EXPECT_LE(peakKb - baselineKb, allowedKb);
  }

  // The attack ends; within 10 s the memory has gone back to the system.
  holders.clear();
  if (!kSanitizedBuild) {
    const auto ended = std::chrono::steady_clock::now();
    long afterKb = server.ResidentKb();
    while (afterKb > baselineKb + kAfterBurstKb && std::chrono::steady_clock::now() - ended < 10s) {
      std::this_thread::sleep_for(100ms);
      afterKb = server.ResidentKb();
    }
    std::cout << "after the attack " << afterKb << " KB\n";
    EXPECT_LE(afterKb - baselineKb, kAfterBurstKb);
  }
  EXPECT_TRUE(server.Serves());

  EXPECT_TRUE(server.Running()) << "the server process ended";
  EXPECT_EQ(server.Stop(), kServerOk);
}

// The read buffer of a large header is mapped from the system (see PageAllocator.h); with the
// address space capped that fails, and the failure stays with its request.
TEST(MemoryBudgetAttackTest, AllocationFailureGivesA500AndTheServerGoesOn) {
  if (kSanitizedBuild) GTEST_SKIP() << "the sanitizers' allocators end the process instead";
  BudgetServer server;
  ASSERT_NE(server.Port(), 0);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(server.Serves());
  // Every connection the normal client uses below exists before the cap.
  std::vector<std::unique_ptr<RawHttpClient>> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(std::make_unique<RawHttpClient>(server.Port()));
  EXPECT_EQ(clients[0]->Exchange(MakeRequest("GET", "/ver")).Status, 200);

  server.CapAddressSpace(true);
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    RawHttpClient& client = *clients[static_cast<std::size_t>(i)];
    const RawReply reply =
        client.Exchange(MakeRequest("GET", "/ver", {"X-Big: " + std::string(40 * 1024, 'x')}));
    EXPECT_EQ(reply.Status, 500);
    EXPECT_EQ(reply.Header("Connection"), "close");
    EXPECT_TRUE(client.ClosedByServer());
  }
  EXPECT_EQ(clients[0]->Exchange(MakeRequest("GET", "/ver")).Status, 200);
  server.CapAddressSpace(false);

  EXPECT_EQ(clients[3]
                ->Exchange(MakeRequest("GET", "/ver", {"X-Big: " + std::string(40 * 1024, 'x')}))
                .Status,
            200);
  EXPECT_TRUE(server.Serves());
  EXPECT_TRUE(server.Running()) << "the server process ended";
  EXPECT_EQ(server.Stop(), kServerOk);
}

}  // namespace
