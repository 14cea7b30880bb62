// The server's memory budget: what it counts, whom it closes past its limit and in which order
// (incomplete requests oldest first, then unread replies oldest first, never a connection whose
// memory is kept), how connections already closing count, and its count under concurrent charges;
// and the trimmer that gives memory back once the budget has been quiet for a while.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StringLog.h"
#include "platform/rest/MemoryBudget.h"
#include "platform/rest/MemoryTrimmer.h"

namespace {

// The names of the connections the budget sheds, in the order it sheds them.
using ShedLog = StringLog;

// A connection as the budget sees it: a name, a charge, and a closing that only records.
class Connection : public Sheddable {
 public:
  Connection(MemoryBudget& budget, ShedLog& log, std::string name)
      : log_(log), name_(std::move(name)), charge_(budget, *this) {}

  void Shed() noexcept override { log_.Add(name_); }
  MemoryCharge& Charge() { return charge_; }
  // Holds bytes of the given kind.
  Connection& Holds(std::size_t bytes, ShedRank rank) {
    charge_.SetRank(rank);
    charge_.Set(bytes);
    return *this;
  }

 private:
  ShedLog& log_;
  const std::string name_;
  MemoryCharge charge_;
};

class MemoryBudgetTest : public ::testing::Test {
 protected:
  Connection& Open(const std::string& name) {
    connections_.push_back(std::make_unique<Connection>(budget_, log_, name));
    return *connections_.back();
  }

  MemoryBudget budget_{1000};
  ShedLog log_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

TEST_F(MemoryBudgetTest, CountsEveryChargeAndGivesItBackWhenItEnds) {
  auto first = std::make_unique<Connection>(budget_, log_, "first");
  auto second = std::make_unique<Connection>(budget_, log_, "second");
  first->Holds(300, ShedRank::Kept);
  second->Holds(500, ShedRank::IncompleteRequest);
  EXPECT_EQ(budget_.Used(), 800u);
  second->Charge().Set(200);
  EXPECT_EQ(budget_.Used(), 500u);
  first->Charge().Set(800);
  EXPECT_EQ(budget_.Used(), 1000u);
  EXPECT_FALSE(budget_.Over());
  first.reset();
  second.reset();
  EXPECT_EQ(budget_.Used(), 0u);
  EXPECT_TRUE(log_.Entries().empty());
}

// Connections enter their rank in an order unlike the order of their creation, and one leaves
// its rank and enters it again (it becomes the newest). Kept memory is never shed, however old;
// the shedding stops as soon as the rest fits.
TEST_F(MemoryBudgetTest, ShedsIncompleteRequestsThenUnreadRepliesOldestFirst) {
  Connection& kept = Open("kept").Holds(100, ShedRank::Kept);
  Connection& replyA = Open("reply A");
  Connection& requestA = Open("request A");
  Connection& requestB = Open("request B");
  Connection& replyB = Open("reply B");
  Connection& requestC = Open("request C");
  replyB.Holds(100, ShedRank::UnreadReply);
  requestB.Holds(100, ShedRank::IncompleteRequest);
  replyA.Holds(100, ShedRank::UnreadReply);
  requestA.Holds(100, ShedRank::IncompleteRequest);
  requestC.Holds(100, ShedRank::IncompleteRequest);
  requestB.Holds(100, ShedRank::Kept).Holds(100, ShedRank::IncompleteRequest);
  EXPECT_EQ(budget_.Used(), 600u);
  EXPECT_TRUE(log_.Entries().empty());

  // 1350 held: 350 must go, four connections of 100.
  kept.Charge().Set(850);
  EXPECT_EQ(log_.Entries(),
            (std::vector<std::string>{"request A", "request C", "request B", "reply B"}));
  EXPECT_TRUE(requestA.Charge().Shed());
  EXPECT_TRUE(replyB.Charge().Shed());
  EXPECT_FALSE(replyA.Charge().Shed());
  EXPECT_FALSE(kept.Charge().Shed());
  // Nothing is given back until the shed connections end: the count is still over.
  EXPECT_TRUE(budget_.Over());

  // Kept memory grows on: the last sheddable connection goes, and nothing is refused.
  kept.Charge().Set(5000);
  EXPECT_EQ(log_.Entries().size(), 5u);
  EXPECT_EQ(budget_.Used(), 5500u);
}

// Connections already closing count as given back: a growth that fits once their bytes are gone
// sheds nobody else; once they have ended, the next growth over the limit sheds the next one.
TEST_F(MemoryBudgetTest, ConnectionsAlreadyClosingCountAsGivenBack) {
  auto first = std::make_unique<Connection>(budget_, log_, "first");
  Connection& second = Open("second");
  Connection& kept = Open("kept");
  first->Holds(400, ShedRank::IncompleteRequest);
  second.Holds(400, ShedRank::IncompleteRequest);
  kept.Holds(300, ShedRank::Kept);
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"first"}));
  kept.Charge().Set(500);  // 1300 held, 400 of it closing
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"first"}));
  first.reset();
  EXPECT_EQ(budget_.Used(), 900u);
  kept.Charge().Set(700);
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"first", "second"}));
}

// A connection chosen for shedding whose request becomes complete before its closing runs is
// kept (its charge no longer says Shed), and its bytes count as held again.
TEST_F(MemoryBudgetTest, ACompletedRequestWithdrawsItsShedding) {
  Connection& completing = Open("completing");
  Connection& other = Open("other");
  Connection& kept = Open("kept");
  completing.Holds(500, ShedRank::IncompleteRequest);
  other.Holds(400, ShedRank::IncompleteRequest);
  kept.Holds(200, ShedRank::Kept);
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"completing"}));
  EXPECT_TRUE(completing.Charge().Shed());

  completing.Charge().SetRank(ShedRank::Kept);
  EXPECT_FALSE(completing.Charge().Shed());
  kept.Charge().Set(201);
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"completing", "other"}));
  // Growing while still incomplete does not withdraw a shedding.
  EXPECT_TRUE(other.Charge().Shed());
  other.Holds(450, ShedRank::IncompleteRequest);
  EXPECT_TRUE(other.Charge().Shed());
}

// Charges of many threads at once: the count stays exact (ThreadSanitizer checks the rest).
TEST_F(MemoryBudgetTest, ConcurrentChargesKeepAnExactCount) {
  // Smaller than what one thread's four charges often hold, so sheddings happen however the
  // threads happen to overlap.
  MemoryBudget budget(8 * 1024);
  std::atomic<int> shed{0};
  class Counting : public Sheddable {
   public:
    explicit Counting(std::atomic<int>& shed) : shed_(shed) {}
    void Shed() noexcept override { shed_.fetch_add(1); }

   private:
    std::atomic<int>& shed_;
  };
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&budget, &shed, t] {
      Counting owner(shed);
      std::vector<std::unique_ptr<MemoryCharge>> charges;
      for (int i = 0; i < 4; ++i) charges.push_back(std::make_unique<MemoryCharge>(budget, owner));
      for (int round = 0; round < kRounds; ++round) {
        MemoryCharge& charge = *charges[static_cast<std::size_t>(round % 4)];
        charge.SetRank(static_cast<ShedRank>((round + t) % 3));
        charge.Set(static_cast<std::size_t>((round * 7919 + t * 104729) % 8192));
      }
      for (auto& charge : charges) charge->Set(1);
      charges.pop_back();
      charges.front()->SetRank(ShedRank::Kept);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(budget.Used(), 0u);  // every charge has ended with its thread
  EXPECT_GT(shed.load(), 0);
}

// Waits until the trimmer has trimmed `trims` times, at most limit; true when it has.
bool WaitForTrims(const MemoryTrimmer& trimmer, std::uint64_t trims,
                  std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (trimmer.Trims() < trims) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Once after each quiet while that follows a change, never while the charges keep changing, and
// never again while nothing changes.
TEST_F(MemoryBudgetTest, TrimmerTrimsOnceAfterEachQuietWhile) {
  using namespace std::chrono_literals;
  Connection& connection = Open("connection");
  MemoryTrimmer trimmer(budget_, 500ms);
  EXPECT_TRUE(WaitForTrims(trimmer, 1, 5s));  // the memory of setting up
  for (std::size_t i = 1; i <= 15; ++i) {
    connection.Holds(i, ShedRank::Kept);
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(trimmer.Trims(), 1u) << "trimmed while the charges kept changing";
  EXPECT_TRUE(WaitForTrims(trimmer, 2, 5s));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(trimmer.Trims(), 2u) << "trimmed again without a change";
}

}  // namespace
