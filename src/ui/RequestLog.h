#pragma once
// The request log's text and its hand-over from connection threads to the window's thread.
//
// Connection threads push one block per request (timestamp line and request text together, so
// the two entries of a request are never split); the window's thread takes every queued block
// at once and appends them in one go. Pushing never waits for the window's thread: it takes a
// short lock that only the queue operations hold.
//
// Whatever a client sends, a block is bounded in bytes: each line is cut at kLogLineLimit bytes
// (on a UTF-8 character boundary) and marked with kLogCutMark, and a block keeps at most
// kLogBlockLineLimit lines, followed by one line that says how many were left out.

#include <chrono>
#include <cstddef>
#include <ctime>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Mutex.h"
#include "platform/rtl/TStringList.h"

// The most bytes of one logged line that are kept; a longer line ends in kLogCutMark.
inline constexpr std::size_t kLogLineLimit = 1024;
inline constexpr std::string_view kLogCutMark = "…[cut]";
// The most lines of one request's block, its timestamp line included.
inline constexpr std::size_t kLogBlockLineLimit = 100;

// line itself when it has at most kLogLineLimit bytes; otherwise its first bytes up to that
// limit, shortened to end on a whole UTF-8 character, followed by kLogCutMark.
std::string CutLogLine(std::string_view line);

// "... N lines left out": the line that ends a block whose request had more lines than fit.
std::string LinesLeftOutLine(std::size_t count);

// "dd.mm.yyyy hh:nn:ss" with literal full stops in the date and timeSeparator in the time.
std::string FormatLogTimestamp(const std::tm& local, char timeSeparator);

// Local time of moment. Each thread converts a given second once: requests logged within the
// same second reuse it, instead of contending for the C library's time zone lock.
std::tm LogLocalTime(std::chrono::system_clock::time_point moment);

// The request text with the values of the Authorization, Proxy-Authorization and Cookie header
// lines replaced by "***" (names compared without regard to case); other text unchanged.
std::string MaskCredentialHeaders(const std::string& text);

// One request's log block as the window shows it: the timestamp line directly followed by
// "-----Begin Request-----------", a line break, then each item of the request text followed by
// a line break (credential values masked). Line breaks are "\n" ("\r\n" and a lone "\r" in the
// request text become one); every line is cut as CutLogLine cuts it, and lines beyond
// kLogBlockLineLimit are replaced by LinesLeftOutLine.
std::string FormatLogBlock(const std::tm& local, char timeSeparator,
                           const TStringList& requestHeader);

// The number of lines a block shows in the window: its line breaks plus one.
std::size_t LogBlockLines(std::string_view block);

// Thread-safe queue of log blocks, bounded by a number of lines: when the queued blocks hold
// more lines than the cap, the oldest blocks go first (the window keeps the same cap).
class TRequestLogQueue {
 public:
  // maxLines <= 0: no bound.
  explicit TRequestLogQueue(int maxLines) : maxLines_(maxLines) {}

  // Queues one block; true when the queue was empty before, i.e. the caller should arrange
  // one drain on the window's thread.
  bool Push(std::string block) EXCLUDES(mutex_);
  // Takes every queued block, oldest first.
  std::vector<std::string> TakeAll() EXCLUDES(mutex_);

 private:
  struct QueuedBlock {
    std::string text;
    std::size_t lines;
  };

  const int maxLines_;
  Mutex mutex_;
  std::deque<QueuedBlock> blocks_ GUARDED_BY(mutex_);
  std::size_t lines_ GUARDED_BY(mutex_) = 0;
};

// When the window appends the next batch of queued log blocks. Blocks gather for a short delay
// so that under load the window's thread lays out a few large batches a second instead of one
// per request. When an append takes long (the widget lays out every line, and the cap then drops
// as many old ones), the next batch gathers several times as long as that append took, up to a
// limit: the window's thread spends at most a fifth of its time on the log, and lines the cap
// would drop anyway never reach the widget (the queue keeps only the newest lines meanwhile).
// Window's thread only.
class TLogFlushTiming {
 public:
  static constexpr std::chrono::milliseconds kShortestDelay{100};
  static constexpr std::chrono::milliseconds kLongestDelay{2000};
  static constexpr int kDelayPerAppendTime = 4;

  // How long the next batch gathers.
  std::chrono::milliseconds Delay() const { return delay_; }
  // Records how long the last append took.
  void AppendTook(std::chrono::steady_clock::duration took);

 private:
  std::chrono::milliseconds delay_ = kShortestDelay;
};
