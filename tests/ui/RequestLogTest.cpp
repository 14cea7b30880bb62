// The request log's text: timestamp, masking of credential headers, the block of one request,
// and the bounded queue between connection threads and the window.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CalendarTime.h"
#include "ui/RequestLog.h"

namespace {

TEST(FormatLogTimestamp, PadsEveryFieldAndUsesTheTimeSeparator) {
  EXPECT_EQ(FormatLogTimestamp(CalendarTime(2024, 3, 5, 9, 7, 2), ':'), "05.03.2024 09:07:02");
  EXPECT_EQ(FormatLogTimestamp(CalendarTime(2024, 3, 5, 21, 7, 2), ':'), "05.03.2024 21:07:02");
  EXPECT_EQ(FormatLogTimestamp(CalendarTime(999, 12, 31, 0, 0, 0), '.'), "31.12.0999 00.00.00");
}

struct MaskCase {
  const char* text;
  const char* expected;
};

class MaskCredentialHeadersCases : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskCredentialHeadersCases, MasksOnlyCredentialValues) {
  EXPECT_EQ(MaskCredentialHeaders(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MaskCredentialHeadersCases,
    ::testing::Values(
        MaskCase{"Authorization: Basic c2VjcmV0", "Authorization: ***"},
        MaskCase{"authorization:Bearer x.y.z", "authorization: ***"},
        MaskCase{"Proxy-Authorization: Basic abc", "Proxy-Authorization: ***"},
        MaskCase{"COOKIE: sid=1; token=2", "COOKIE: ***"},
        MaskCase{"Cookie : sid=1", "Cookie : ***"},
        // Other headers, and names that only contain a credential name, stay as they are.
        MaskCase{"Set-Cookie: a=b", "Set-Cookie: a=b"},
        MaskCase{"X-Authorization-Hint: keep", "X-Authorization-Hint: keep"},
        MaskCase{"Host: 127.0.0.1:8081", "Host: 127.0.0.1:8081"},
        MaskCase{"GET /him?npl=1 HTTP/1.1", "GET /him?npl=1 HTTP/1.1"},
        // A block of header lines: each line on its own, line breaks kept.
        MaskCase{"Host: h\r\nAuthorization: Basic s\r\nCookie: c\r\nAccept: */*\r\n",
                 "Host: h\r\nAuthorization: ***\r\nCookie: ***\r\nAccept: */*\r\n"},
        MaskCase{"Cookie: a\nCookie: b\n", "Cookie: ***\nCookie: ***\n"}, MaskCase{"", ""}));

TEST(FormatLogBlock, TimestampLineThenEveryItemEndedByALineBreak) {
  const TStringList request{"GET /ver HTTP/1.1", "Host: h\r\nAuthorization: Basic s\r\n", "/ver"};
  EXPECT_EQ(FormatLogBlock(CalendarTime(2024, 3, 5, 9, 7, 2), ':', request),
            "05.03.2024 09:07:02-----Begin Request-----------\n"
            "GET /ver HTTP/1.1\n"
            "Host: h\nAuthorization: ***\n\n"
            "/ver\n");
}

TEST(FormatLogBlock, EmptyRequestTextGivesTheTimestampLineAlone) {
  EXPECT_EQ(FormatLogBlock(CalendarTime(2024, 1, 2, 3, 4, 5), ':', TStringList()),
            "02.01.2024 03:04:05-----Begin Request-----------\n");
}

TEST(RequestLogQueue, ReportsWhenADrainIsNeededAndHandsOverInOrder) {
  TRequestLogQueue queue(0);
  EXPECT_TRUE(queue.Push("a"));
  EXPECT_FALSE(queue.Push("b"));
  EXPECT_EQ(queue.TakeAll(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(queue.TakeAll().empty());
  EXPECT_TRUE(queue.Push("c"));
}

TEST(RequestLogQueue, DropsTheOldestBlocksBeyondTheLineCap) {
  TRequestLogQueue queue(5);
  queue.Push("1\n2\n");  // three lines: 1, 2 and the empty one after the last break
  queue.Push("3\n4\n");
  queue.Push("5\n6\n");
  EXPECT_EQ(queue.TakeAll(), (std::vector<std::string>{"5\n6\n"}));
}

TEST(RequestLogQueue, KeepsTheNewestBlockEvenWhenItAloneExceedsTheCap) {
  TRequestLogQueue queue(2);
  queue.Push("a");
  queue.Push("1\n2\n3\n4\n");
  EXPECT_EQ(queue.TakeAll(), (std::vector<std::string>{"1\n2\n3\n4\n"}));
}

TEST(RequestLogQueue, ConcurrentPushesLoseNothingUnderTheCap) {
  TRequestLogQueue queue(0);
  constexpr int kThreads = 4;
  constexpr int kBlocks = 500;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&queue, &finished, t] {
      for (int i = 0; i < kBlocks; ++i) queue.Push(std::to_string(t) + ":" + std::to_string(i));
      ++finished;
    });
  }
  // Take while the pushes run, as the window does.
  std::size_t taken = 0;
  while (finished < kThreads) taken += queue.TakeAll().size();
  for (auto& thread : threads) thread.join();
  taken += queue.TakeAll().size();
  EXPECT_EQ(taken, static_cast<std::size_t>(kThreads * kBlocks));
}

}  // namespace
