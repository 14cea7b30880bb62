// The request log's text: timestamp, masking of credential headers, the block of one request
// with its line and block limits, the bounded queue between connection threads and the window,
// and the headless log on a descriptor with its dropped-lines count.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CalendarTime.h"
#include "ui/RequestLog.h"
#include "ui/StandardOutputLog.h"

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

// Each item is split at its line breaks and each piece ends with "\n", so "\r\n" becomes "\n". An
// item that ends in a break also gives the empty line after it, which is why "\n\n" follows the
// masked headers.
TEST(FormatLogBlock, TimestampLineThenEveryItemEndedByALineBreak) {
  const TStringList request{"GET /ver HTTP/1.1", "Host: h\r\nAuthorization: Basic s\r\n", "/ver"};
  EXPECT_EQ(FormatLogBlock(CalendarTime(2024, 3, 5, 9, 7, 2), ':', request),
            "05.03.2024 09:07:02-----Begin Request-----------\n"
            "GET /ver HTTP/1.1\n"
            "Host: h\nAuthorization: ***\n\n"
            "/ver\n");
}

// With no items, the block is only the timestamp line with its "-----Begin Request-----------"
// marker.
TEST(FormatLogBlock, EmptyRequestTextGivesTheTimestampLineAlone) {
  EXPECT_EQ(FormatLogBlock(CalendarTime(2024, 1, 2, 3, 4, 5), ':', TStringList()),
            "02.01.2024 03:04:05-----Begin Request-----------\n");
}

struct CutCase {
  std::string line;
  std::string expected;
};

class CutLogLineCases : public ::testing::TestWithParam<CutCase> {};

// Whatever the input, the result is at most kLogLineLimit bytes plus the cut mark, which is
// appended only when bytes were removed.
TEST_P(CutLogLineCases, KeepsAtMostTheLimitOnACharacterBoundary) {
  const std::string cut = CutLogLine(GetParam().line);
  EXPECT_EQ(cut, GetParam().expected);
  EXPECT_LE(cut.size(), kLogLineLimit + kLogCutMark.size());
}

const std::string kCyrillic = "ж";  // two bytes in UTF-8
const std::string kEuro = "€";      // three bytes

// A line of exactly kLogLineLimit bytes stays whole, while one byte more cuts it to the limit and
// adds the mark. In the character cases, kLogLineLimit - 1 'a' plus "ж" puts the limit after the
// first of its two bytes, so the character is dropped. kLogLineLimit - 2 'a' ends the character
// exactly at the limit, so it is kept.
INSTANTIATE_TEST_SUITE_P(
    Lines, CutLogLineCases,
    ::testing::Values(CutCase{"", ""}, CutCase{"short", "short"},
                      CutCase{std::string(kLogLineLimit, 'a'), std::string(kLogLineLimit, 'a')},
                      CutCase{std::string(kLogLineLimit + 1, 'a'),
                              std::string(kLogLineLimit, 'a') + std::string(kLogCutMark)},
                      CutCase{std::string(64 * 1024, 'q'),
                              std::string(kLogLineLimit, 'q') + std::string(kLogCutMark)},
                      // The limit falls inside a two-byte character: the whole character goes.
                      CutCase{std::string(kLogLineLimit - 1, 'a') + kCyrillic + "tail",
                              std::string(kLogLineLimit - 1, 'a') + std::string(kLogCutMark)},
                      // The limit falls after a whole character: it stays.
                      CutCase{std::string(kLogLineLimit - 2, 'a') + kCyrillic + "tail",
                              std::string(kLogLineLimit - 2, 'a') + kCyrillic +
                                  std::string(kLogCutMark)},
                      // Inside a three-byte character, one or two bytes in.
                      CutCase{std::string(kLogLineLimit - 1, 'a') + kEuro + "x",
                              std::string(kLogLineLimit - 1, 'a') + std::string(kLogCutMark)},
                      CutCase{std::string(kLogLineLimit - 2, 'a') + kEuro + "x",
                              std::string(kLogLineLimit - 2, 'a') + std::string(kLogCutMark)}));

// The 64 KiB request line is cut like any single line. The 10000-byte cookie value is masked to
// "***" rather than cut.
TEST(FormatLogBlock, CutsLongLinesAndMasksLongCredentialValues) {
  const std::string longQuery = "/him?x=" + std::string(64 * 1024, 'z');
  const TStringList request{"GET " + longQuery + " HTTP/1.1",
                            "Cookie: " + std::string(10000, 's') + "\r\nHost: h\r\n"};
  const std::string block = FormatLogBlock(CalendarTime(2024, 3, 5, 9, 7, 2), ':', request);
  EXPECT_EQ(block, "05.03.2024 09:07:02-----Begin Request-----------\n" +
                       CutLogLine("GET " + longQuery + " HTTP/1.1") + "\nCookie: ***\nHost: h\n\n");
}

// This gives 253 lines in all. Index 0 is the timestamp and index 1 the request line, so index
// kLogBlockLineLimit - 1 holds header kLogBlockLineLimit - 3. One extra line reports the lines
// left out, and the literal 153 fixes kLogBlockLineLimit at 100 (253 - 100).
TEST(FormatLogBlock, KeepsAtMostTheBlockLineLimitAndSaysHowManyWereLeftOut) {
  std::string headers;
  for (int i = 0; i < 250; ++i) headers += "X-H" + std::to_string(i) + ": v\r\n";
  const TStringList request{"GET /ver HTTP/1.1", headers};
  const std::string block = FormatLogBlock(CalendarTime(2024, 3, 5, 9, 7, 2), ':', request);
  // Timestamp, request line, 250 header lines and the empty one after the last break.
  const std::size_t lines = 1 + 1 + 250 + 1;
  std::istringstream in(block);
  std::vector<std::string> kept;
  for (std::string line; std::getline(in, line);) kept.push_back(line);
  ASSERT_EQ(kept.size(), kLogBlockLineLimit + 1);
  EXPECT_EQ(kept[1], "GET /ver HTTP/1.1");
  EXPECT_EQ(kept[kLogBlockLineLimit - 1], "X-H" + std::to_string(kLogBlockLineLimit - 3) + ": v");
  EXPECT_EQ(kept.back(), LinesLeftOutLine(lines - kLogBlockLineLimit));
  EXPECT_EQ(kept.back(), "... 153 lines left out");
}

// "\r\n", a lone "\n" and a lone "\r" each end exactly one line. "d" has no break after it, so no
// empty line follows it.
TEST(FormatLogBlock, EveryKindOfLineBreakEndsOneLine) {
  const TStringList request{"a\r\nb\nc\rd"};
  EXPECT_EQ(FormatLogBlock(CalendarTime(2024, 1, 2, 3, 4, 5), ':', request),
            "02.01.2024 03:04:05-----Begin Request-----------\na\nb\nc\nd\n");
}

// Push returns true only for a block that arrives at an empty queue, so the caller arranges one
// drain per batch. It returns false while blocks wait, and true again after TakeAll has emptied
// the queue. TakeAll returns the blocks in push order.
TEST(RequestLogQueue, ReportsWhenADrainIsNeededAndHandsOverInOrder) {
  TRequestLogQueue queue(0);
  EXPECT_TRUE(queue.Push("a"));
  EXPECT_FALSE(queue.Push("b"));
  EXPECT_EQ(queue.TakeAll(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(queue.TakeAll().empty());
  EXPECT_TRUE(queue.Push("c"));
}

// Each block counts three lines, so three blocks make 9 lines against a cap of 5. Dropping
// "1\n2\n" leaves 6, still over the cap, and dropping "3\n4\n" leaves 3.
TEST(RequestLogQueue, DropsTheOldestBlocksBeyondTheLineCap) {
  TRequestLogQueue queue(5);
  queue.Push("1\n2\n");  // three lines: 1, 2 and the empty one after the last break
  queue.Push("3\n4\n");
  queue.Push("5\n6\n");
  EXPECT_EQ(queue.TakeAll(), (std::vector<std::string>{"5\n6\n"}));
}

// "a" is one line and the newest block is five. Dropping "a" leaves five lines, still over the cap
// of 2, but the newest block is kept anyway.
TEST(RequestLogQueue, KeepsTheNewestBlockEvenWhenItAloneExceedsTheCap) {
  TRequestLogQueue queue(2);
  queue.Push("a");
  queue.Push("1\n2\n3\n4\n");
  EXPECT_EQ(queue.TakeAll(), (std::vector<std::string>{"1\n2\n3\n4\n"}));
}

// With 0 as the argument, all 2000 blocks must arrive, so in this test 0 imposes no line cap.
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
  // Blocks pushed after the last take in the loop are collected here, once every thread has
  // joined.
  taken += queue.TakeAll().size();
  EXPECT_EQ(taken, static_cast<std::size_t>(kThreads * kBlocks));
}

// A pipe for the headless log's output; both ends closed at destruction.
class Pipe {
 public:
  Pipe() {
    // O_CLOEXEC keeps child processes from inheriting the ends, since an inherited write end would
    // stop the reader from ever seeing end of file.
    if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    CloseWriteEnd();
    ::close(fds_[0]);
  }
  int ReadEnd() const { return fds_[0]; }
  int WriteEnd() const { return fds_[1]; }
  // Setting -1 makes a later call, including the destructor's, close nothing a second time.
  void CloseWriteEnd() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  // Fills the pipe so that the next write on it blocks until the reader reads.
  void Fill() {
    ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    const std::string chunk(4096, '#');
    // The non-blocking write fails once the pipe is full, which ends the loop. Blocking mode is
    // then restored, so the log's next write waits for a reader.
    while (::write(fds_[1], chunk.data(), chunk.size()) > 0) {
    }
    ::fcntl(fds_[1], F_SETFL, 0);
  }
  // Everything until the write end is closed.
  std::string ReadAll() const {
    std::string text;
    char buffer[65536];
    // read returns 0 only after every write end is closed, so this waits for CloseWriteEnd. A
    // negative count is skipped and the read retried.
    for (ssize_t count; (count = ::read(fds_[0], buffer, sizeof buffer)) != 0;) {
      if (count > 0) text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
  }

 private:
  int fds_[2] = {-1, -1};
};

// The block has one item with no trailing break. Together with the line break the log adds after
// each block, it shows as three lines: timestamp, request line and an empty line.
std::string TestBlock(int number) {
  return FormatLogBlock(CalendarTime(2024, 1, 2, 3, 4, 5), ':',
                        TStringList{"GET /ver?n=" + std::to_string(number) + " HTTP/1.1"});
}

// Flush writes blocks 1 and 2 before the WriteLine, so the announcement lands after them. Block 3
// is still queued when the scope ends.
TEST(StandardOutputLog, WritesEachBlockFollowedByALineBreakInOrder) {
  Pipe pipe;
  std::string output;
  // The reader runs from the start so the pipe never fills and no block is dropped.
  std::thread reader([&] { output = pipe.ReadAll(); });
  {
    TStandardOutputLog log(pipe.WriteEnd());
    log.Push(TestBlock(1));
    log.Push(TestBlock(2));
    log.Flush();
    log.WriteLine("Listening on port 1234");
    log.Push(TestBlock(3));
  }  // the destructor writes what is queued
  // The log writes to the descriptor but the test closes it here, and only then does ReadAll
  // return.
  pipe.CloseWriteEnd();
  reader.join();
  EXPECT_EQ(output, TestBlock(1) + "\n" + TestBlock(2) + "\n" + "Listening on port 1234\n" +
                        TestBlock(3) + "\n");
}

// The reader starts only after all 2000 pushes, so the output stays stuck throughout. Blocks that
// do not fit the queue are dropped, and their lines are reported in "... N log lines dropped"
// lines.
TEST(StandardOutputLog, DropsWhatDoesNotFitWhileTheOutputIsStuckAndCountsTheLines) {
  Pipe pipe;
  pipe.Fill();  // the writer's first write blocks until the test reads
  constexpr int kBlocks = 2000;
  std::string output;
  {
    TStandardOutputLog log(pipe.WriteEnd(), 4096);
    for (int i = 0; i < kBlocks; ++i) log.Push(TestBlock(i));  // never waits for the output
    std::thread reader([&] { output = pipe.ReadAll(); });
    log.Flush();
    pipe.CloseWriteEnd();
    reader.join();
  }
  std::size_t written = 0;
  // The '#' filler from Fill never contains "Begin Request", so each match is one written block.
  for (std::size_t at = 0; (at = output.find("Begin Request", at)) != std::string::npos; ++at) {
    ++written;
  }
  std::size_t dropped = 0;
  const std::regex droppedLine("\n\\.\\.\\. ([0-9]+) log lines dropped\n");
  for (std::sregex_iterator match(output.begin(), output.end(), droppedLine), end; match != end;
       ++match) {
    dropped += std::stoul((*match)[1]);
  }
  EXPECT_GT(dropped, 0u);
  EXPECT_LT(written, static_cast<std::size_t>(kBlocks));
  // Each block shows three lines: timestamp, request line, the empty line after it.
  EXPECT_EQ(written * 3 + dropped, static_cast<std::size_t>(kBlocks) * 3);
}

// Three threads push blocks without pause while the main thread writes 50 announcements. The check
// is that no announcement splits a block.
TEST(StandardOutputLog, ALineWrittenWhileRequestsLogNeverLandsInsideABlock) {
  Pipe pipe;
  std::string output;
  std::thread reader([&] { output = pipe.ReadAll(); });
  {
    TStandardOutputLog log(pipe.WriteEnd());
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&log, &stop] {
        for (int i = 0; !stop; ++i) log.Push(TestBlock(i));
      });
    }
    for (int i = 0; i < 50; ++i) {
      log.WriteLine("Listening on port " + std::to_string(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    for (auto& thread : threads) thread.join();
  }
  pipe.CloseWriteEnd();
  reader.join();
  std::istringstream in(output);
  std::string previous;
  int announcements = 0;
  // previous is updated on every line, including those skipped by continue, so it is always the
  // line just before the current one.
  for (std::string line; std::getline(in, line); previous = line) {
    if (line.rfind("Listening on port ", 0) != 0) continue;
    ++announcements;
    // A block ends with an empty line; an announcement follows one, another announcement, a
    // dropped-lines line or nothing.
    EXPECT_TRUE(previous.empty() || previous.rfind("Listening on port ", 0) == 0 ||
                previous.find(" log lines dropped") != std::string::npos)
        << previous;
  }
  EXPECT_EQ(announcements, 50);
}

}  // namespace
