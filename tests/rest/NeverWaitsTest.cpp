// Handlers that never wait run on the thread that read the request: they are answered even while
// every worker is held by handlers that wait.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "RawHttpClient.h"
#include "platform/rest/TRESTServicePooler.h"

namespace {

using namespace std::chrono_literals;

// Holds the "wait" handlers until opened and counts those held.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int held = 0;

  void Pass() {
    std::unique_lock lock(mutex);
    ++held;
    changed.notify_all();
    changed.wait_for(lock, 20s, [this] { return open; });
    --held;
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  int Held() {
    std::lock_guard lock(mutex);
    return held;
  }
};

Gate* gate = nullptr;

// Events "wait" (waits at the gate) and "quick" (never waits).
class GateModule : public TServerMethodDataModule {
 public:
  GateModule() {
    api.Name = "api";
    TDWEvent wait{"wait", crAll, TJsonMode::jmPureJSON, {}, nullptr};
    wait.OnReplyEventByType = [](TDWParams&, std::string& result, TRequestType, int&,
                                 const TStringList&) {
      gate->Pass();
      result = "waited";
    };
    TDWEvent quick{"quick", crAll, TJsonMode::jmPureJSON, {}, nullptr};
    quick.NeverWaits = true;
    quick.OnReplyEventByType = [](TDWParams&, std::string& result, TRequestType, int&,
                                  const TStringList&) { result = "quick"; };
    api.Events = {wait, quick};
  }
  std::string ClassName() const override { return "GateModule"; }
  std::vector<const TDWServerEvents*> EventsComponents() const override { return {&api}; }

  TDWServerEvents api;
};

// Opens the gate when the test ends, however it ends, so the server can close.
struct GateOpener {
  Gate& opened;
  ~GateOpener() { opened.Open(); }
};

// The reply's body, or the client's error text when no reply came.
std::string BodyOrError(RawHttpClient& client, const std::string& request) {
  try {
    return client.Exchange(request).Body;
  } catch (const std::exception& error) {
    return error.what();
  }
}

// Waits until the number of held handlers has stopped growing for a while; the count then.
int SettledHeldCount() {
  int last = -1;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(300ms);
    const int now = gate->Held();
    if (now == last && now > 0) return now;
    last = now;
  }
  return last;
}

TEST(NeverWaitsTest, QuickEventIsAnsweredWhileEveryWorkerWaits) {
  Gate localGate;
  gate = &localGate;
  TRESTServicePooler server;
  GateOpener opener{localGate};
  server.ServicePort = 0;
  server.ServerMethodClass = [] { return std::make_unique<GateModule>(); };
  server.SetActive(true);

  // More waiting requests than any worker pool of this machine has threads.
  const unsigned waiting = 8 * std::max(8u, std::thread::hardware_concurrency()) + 8;
  std::vector<std::unique_ptr<RawHttpClient>> clients;
  for (unsigned i = 0; i < waiting; ++i) {
    clients.push_back(std::make_unique<RawHttpClient>(server.BoundPort()));
    clients.back()->Send(MakeRequest("GET", "/api/wait"));
  }
  const int held = SettledHeldCount();
  EXPECT_GT(held, 0);
  EXPECT_LT(held, static_cast<int>(waiting));  // the pool is full, the rest queue

  RawHttpClient quick(server.BoundPort());
  EXPECT_EQ(BodyOrError(quick, MakeRequest("GET", "/api/quick")), "quick");
  EXPECT_EQ(BodyOrError(quick, MakeRequest("GET", "/api/nothing")), "Event not found...");

  localGate.Open();
  for (auto& client : clients) EXPECT_EQ(BodyOrError(*client, {}), "waited");
  server.SetActive(false);
}

}  // namespace
