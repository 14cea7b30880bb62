// Thousands of idle connections and more clients stalled inside a request than the server has
// threads: new requests are still served at once, and every stalled client is answered
// when it finishes its request.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "LabModel.h"
#include "LoadDriver.h"
#include "ProcessData.h"
#include "RawHttpClient.h"
#include "ServiceFixture.h"

namespace {

constexpr int kIdleConnections = 2000;

std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

// Raises the soft limit of open files to at least `wanted` where the hard limit allows it;
// returns the soft limit in force afterwards.
rlim_t RaiseOpenFileLimit(rlim_t wanted) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur;
}

// The ways a client can stop in the middle of a request, and what completes each.
struct StalledRequest {
  const char* sent;
  const char* rest;
};

const StalledRequest kStalledRequests[] = {
    {"GET /him?days=1 HT", "TP/1.1\r\nHost: x\r\n\r\n"},  // inside the request line
    {"GET /him?days=1 HTTP/1.1\r\nHost: x\r\n", "\r\n"},  // inside the header lines
    {"PUT /him?days=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc",
     "defghij"},  // inside the body
};

TEST(IdleConnectionTest, IdleAndStalledClientsHoldNoWorker) {
  // Both ends of every connection live in this process, beside a reserve for the rest.
  const rlim_t openFiles = RaiseOpenFileLimit(2 * kIdleConnections + 1024);
  const int idleCount =
      openFiles > 2024
          ? static_cast<int>(std::min<rlim_t>(kIdleConnections, (openFiles - 1024) / 2))
          : 0;
  if (idleCount < 500) GTEST_SKIP() << "this system allows only " << openFiles << " open files";
  const LabModel model = LabModel::Standard();
  ServiceServer server(ProcessData(), model.InsertStatements());
  const std::uint16_t port = server.server->BoundPort();
  const std::vector<int> yesterday = model.Select(0, 1, "all", 0, 10);
  const std::string tovrel = server.Get("/tovrel").body;
  const std::size_t threadsBefore = ThreadCount();

  // More stalled clients than the server has threads.
  const int stalledCount =
      4 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 64;
  std::vector<std::unique_ptr<RawHttpClient>> stalled;
  for (int i = 0; i < stalledCount; ++i) {
    stalled.push_back(std::make_unique<RawHttpClient>(port));
    stalled.back()->Send(kStalledRequests[i % std::size(kStalledRequests)].sent);
  }
  std::vector<std::unique_ptr<RawHttpClient>> idle;
  for (int i = static_cast<int>(stalled.size()); i < idleCount; ++i)
    idle.push_back(std::make_unique<RawHttpClient>(port));

  // New connections are served as usual, one at a time and many at once.
  const auto him = server.Get("/him?days=1");
  EXPECT_EQ(him.status, 200);
  EXPECT_EQ(model.CheckReply(him.body, yesterday), "");
  EXPECT_EQ(server.Get("/tovrel").body, tovrel);
  LoadOptions options;
  options.connections = 32;
  options.duration = std::chrono::milliseconds(300);
  LoadResult result;
  RunLoad(
      port, options,
      [&](int, int) {
        LoadRequest request;
        request.target = "/him?days=1";
        request.check = [&](int status, const std::string& body) {
          return status == 200 ? model.CheckReply(body, yesterday)
                               : "status " + std::to_string(status);
        };
        return request;
      },
      result);
  EXPECT_EQ(result.Failures(), 0) << result.FirstFailures();
  EXPECT_EQ(ThreadCount(), threadsBefore);  // waiting connections hold no thread

  // An idle connection is served when it finally asks; each stalled client once it finishes.
  EXPECT_EQ(idle.front()->Exchange(MakeRequest("GET", "/tovrel")).Body, tovrel);
  EXPECT_EQ(idle.back()->Exchange(MakeRequest("GET", "/ver")).Status, 200);
  for (int i = 0; i < static_cast<int>(std::size(kStalledRequests)); ++i) {
    stalled[i]->Send(kStalledRequests[i].rest);
    const RawReply reply = stalled[i]->ReadReply();
    EXPECT_EQ(reply.Status, 200) << i;
    EXPECT_EQ(model.CheckReply(reply.Body, yesterday), "") << i;
  }
}

}  // namespace
