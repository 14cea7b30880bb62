// How the server runs handlers on lanes: a request waiting for its lane holds no thread and
// holds up neither the handlers that never wait nor another lane's; every waiting request is
// answered once its lane moves; closing drops what waits, cancels what runs and returns at once,
// and the server opens again afterwards.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "RawHttpClient.h"
#include "platform/rest/TRESTServicePooler.h"
#include "platform/rtl/QueueTurn.h"

namespace {

using namespace std::chrono_literals;

// Holds the "wait" handlers until opened, as a locked database holds a query: the wait ends
// early when the job's turn is cancelled (the server closes). Counts the handlers that started.
struct Gate {
  std::atomic<bool> open{false};
  std::atomic<int> started{0};

  void Pass() {
    ++started;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!open && std::chrono::steady_clock::now() < deadline) {
      if (CurrentCancellation() != nullptr && CurrentCancellation()->WaitFor(2ms)) return;
    }
  }
};

Gate* gate = nullptr;

TDWEvent MakeEvent(const char* name, const char* lane, const char* reply, bool waits) {
  TDWEvent event;
  event.Name = name;
  event.Lane = lane;
  event.OnReplyEventByType = [reply, waits](TDWParams&, std::string& result, TRequestType, int&,
                                            const TStringList&) {
    if (waits) gate->Pass();
    result = reply;
  };
  return event;
}

// Events "wait" (waits at the gate, lane "slow"), "other" (lane "fast") and "quick" (no lane).
class GateModule : public TServerMethodDataModule {
 public:
  GateModule() {
    api.Name = "api";
    api.Events = {MakeEvent("wait", "slow", "waited", true),
                  MakeEvent("other", "fast", "other", false),
                  MakeEvent("quick", "", "quick", false)};
  }
  std::string ClassName() const override { return "GateModule"; }
  std::vector<const TDWServerEvents*> EventsComponents() const override { return {&api}; }

  TDWServerEvents api;
};

// Opens the gate when the test ends, however it ends, so the server can close.
struct GateOpener {
  Gate& opened;
  ~GateOpener() { opened.open = true; }
};

std::string BodyOrError(RawHttpClient& client, const std::string& request) {
  try {
    return client.Exchange(request).Body;
  } catch (const std::exception& error) {
    return error.what();
  }
}

std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

class LaneDispatchTest : public ::testing::Test {
 protected:
  LaneDispatchTest() {
    gate = &gate_;
    server_.ServicePort = 0;
    server_.ServerMethodClass = [] { return std::make_unique<GateModule>(); };
    server_.SetActive(true);
  }

  // Each lane started once (and the gate open meanwhile), so that later counts of threads see
  // every thread the server will have.
  void WarmUp() {
    gate_.open = true;
    RawHttpClient client(server_.BoundPort());
    for (const char* target : {"/api/wait", "/api/other", "/api/quick"})
      EXPECT_EQ(client.Exchange(MakeRequest("GET", target)).Status, 200) << target;
    gate_.open = false;
    gate_.started = 0;
  }

  // Sends count "wait" requests on connections of their own.
  std::vector<std::unique_ptr<RawHttpClient>> SendWaiting(int count) {
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<RawHttpClient>(server_.BoundPort()));
      clients.back()->Send(MakeRequest("GET", "/api/wait"));
    }
    return clients;
  }

  Gate gate_;
  TRESTServicePooler server_;
  GateOpener opener_{gate_};
};

TEST_F(LaneDispatchTest, WaitingRequestsHoldNoThreadAndHoldUpNoOtherRoute) {
  WarmUp();
  const std::size_t threadsBefore = ThreadCount();
  constexpr int kWaiting = 300;
  auto clients = SendWaiting(kWaiting);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (gate_.started == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(200ms);  // the rest reach their lane meanwhile
  EXPECT_EQ(gate_.started.load(), 1);  // one at a time: the others wait in the lane's queue
  EXPECT_EQ(ThreadCount(), threadsBefore);

  RawHttpClient other(server_.BoundPort());
  for (int i = 0; i < 3; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(BodyOrError(other, MakeRequest("GET", "/api/quick")), "quick");
    EXPECT_EQ(BodyOrError(other, MakeRequest("GET", "/api/other")), "other");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  }
  EXPECT_EQ(BodyOrError(other, MakeRequest("GET", "/api/nothing")), "Event not found...");

  gate_.open = true;
  for (auto& client : clients) EXPECT_EQ(BodyOrError(*client, {}), "waited");
  EXPECT_EQ(gate_.started.load(), kWaiting);
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(LaneDispatchTest, ClosingDropsWaitingRequestsCancelsTheRunningOneAndReopens) {
  auto clients = SendWaiting(200);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (gate_.started == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(gate_.started.load(), 1);

  const auto begin = std::chrono::steady_clock::now();
  server_.SetActive(false);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  EXPECT_EQ(gate_.started.load(), 1);  // none of the queued ones ran
  // The running one's reply may have gone out before its connection closed; the others close
  // without a reply.
  int replies = 0;
  for (auto& client : clients) {
    try {
      client->ReadReply();
      ++replies;
    } catch (const std::exception&) {
    }
  }
  EXPECT_LE(replies, 1);

  gate_.open = true;
  server_.SetActive(true);
  RawHttpClient client(server_.BoundPort());
  EXPECT_EQ(BodyOrError(client, MakeRequest("GET", "/api/wait")), "waited");
  EXPECT_EQ(BodyOrError(client, MakeRequest("GET", "/api/other")), "other");
}

}  // namespace
