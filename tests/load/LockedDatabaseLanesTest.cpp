// One database locked by a writer while hundreds of its route's requests wait: the other
// database's routes and "ver" are answered at once, the waiting requests hold no thread, and
// every one of them is answered once the lock goes; and closing and reopening the server with
// requests waiting.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ExclusiveLock.h"
#include "LabModel.h"
#include "ProcessData.h"
#include "RawHttpClient.h"
#include "ServiceFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWaiting = 300;
const char* const kHimTarget = "/him?days=1";

std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// A case: which database's file is locked, the route whose requests then wait, and the routes
// that must go on being answered meanwhile.
struct LockedCase {
  const char* name;
  bool labLocked;  // otherwise the process-control database's converter-unit file
  const char* waitingTarget;
  std::vector<const char*> otherTargets;
};

class LockedDatabaseLanesTest : public ::testing::TestWithParam<LockedCase> {
 protected:
  LockedDatabaseLanesTest()
      : model_(LabModel::Standard()), server_(ProcessData(), model_.InsertStatements()) {
    // Every route once: each lane's thread runs from here on, and the usual replies are known.
    for (const char* target : {"/ver", "/tovrel", "/dynmnlz", kHimTarget})
      usual_[target] = server_.Get(target).body;
  }

  std::string LockedFile(const LockedCase& c) const {
    return c.labLocked ? server_.lab.SchemaFile("LAB") : server_.asutp.SchemaFile("CNV");
  }

  std::vector<std::unique_ptr<RawHttpClient>> SendWaiting(const char* target, int count) {
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<RawHttpClient>(server_.server->BoundPort()));
      clients.back()->Send(MakeRequest("GET", target));
    }
    return clients;
  }

  LabModel model_;
  ServiceServer server_;
  std::map<std::string, std::string> usual_;
};

TEST_P(LockedDatabaseLanesTest, OtherRoutesGoOnAndEveryWaitingRequestIsAnsweredOnceTheLockGoes) {
  const LockedCase& c = GetParam();
  const std::size_t threadsBefore = ThreadCount();
  auto lock = std::make_unique<ExclusiveLock>(LockedFile(c));
  auto waiting = SendWaiting(c.waitingTarget, kWaiting);
  std::this_thread::sleep_for(200ms);  // they reach their lane

  RawHttpClient other(server_.server->BoundPort());
  for (const char* target : c.otherTargets) {
    const auto begin = Clock::now();
    const RawReply reply = other.Exchange(MakeRequest("GET", target));
    EXPECT_LT(Clock::now() - begin, 1s) << target;
    EXPECT_EQ(reply.Status, 200) << target;
    EXPECT_EQ(reply.Body, usual_[target]) << target;
  }
  EXPECT_EQ(ThreadCount(), threadsBefore);

  lock.reset();  // within the first request's busy wait: every waiting request is served
  int served = 0;
  for (auto& client : waiting) {
    const RawReply reply = client->ReadReply();
    if (reply.Status == 200 && reply.Body == usual_[c.waitingTarget]) ++served;
  }
  EXPECT_EQ(served, kWaiting);
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Databases, LockedDatabaseLanesTest,
    ::testing::Values(LockedCase{"Lab", true, kHimTarget, {"/ver", "/tovrel", "/dynmnlz"}},
                      LockedCase{"ProcessControl", false, "/tovrel", {"/ver", kHimTarget}}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing with requests waiting on a locked database returns at once, without their replies;
// the server then opens again and serves every route.
TEST(LockedDatabaseLanes, ClosingWithRequestsWaitingReturnsAtOnceAndTheServerReopens) {
  LabModel model = LabModel::Standard();
  ServiceServer server(ProcessData(), model.InsertStatements());
  const std::string usualHim = server.Get(kHimTarget).body;
  auto lock = std::make_unique<ExclusiveLock>(server.lab.SchemaFile("LAB"));
  std::vector<std::unique_ptr<RawHttpClient>> waiting;
  for (int i = 0; i < 200; ++i) {
    waiting.push_back(std::make_unique<RawHttpClient>(server.server->BoundPort()));
    waiting.back()->Send(MakeRequest("GET", kHimTarget));
  }
  std::this_thread::sleep_for(200ms);
  const auto begin = Clock::now();
  server.server->SetActive(false);
  EXPECT_LT(Clock::now() - begin, 2s);
  for (auto& client : waiting) EXPECT_TRUE(client->ClosedByServer());

  lock.reset();
  server.server->ServicePort = 0;
  server.server->SetActive(true);
  RawHttpClient client(server.server->BoundPort());
  EXPECT_EQ(client.Exchange(MakeRequest("GET", kHimTarget)).Body, usualHim);
  EXPECT_EQ(client.Exchange(MakeRequest("GET", "/tovrel")).Status, 200);
}

}  // namespace
