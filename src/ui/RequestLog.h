#pragma once
// The request log's text and its hand-over from connection threads to the window's thread.
//
// Connection threads push one block per request (timestamp line and request text together, so
// the two entries of a request are never split); the window's thread takes every queued block
// at once and appends them in one go. Pushing never waits for the window's thread: it takes a
// short lock that only the queue operations hold.

#include <chrono>
#include <cstddef>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/TStringList.h"

// "dd.mm.yyyy hh:nn:ss" with literal full stops in the date and timeSeparator in the time.
std::string FormatLogTimestamp(const std::tm& local, char timeSeparator);

// The request text with the values of the Authorization, Proxy-Authorization and Cookie header
// lines replaced by "***" (names compared without regard to case); other text unchanged.
std::string MaskCredentialHeaders(const std::string& text);

// One request's log block as the window shows it: the timestamp line directly followed by
// "-----Begin Request-----------", a line break, then each item of the request text followed by
// a line break (credential values masked). Line breaks are "\n".
std::string FormatLogBlock(const std::tm& local, char timeSeparator,
                           const TStringList& requestHeader);

// Thread-safe queue of log blocks, bounded by a number of lines: when the queued blocks hold
// more lines than the cap, the oldest blocks go first (the window keeps the same cap).
class TRequestLogQueue {
 public:
  // maxLines <= 0: no bound.
  explicit TRequestLogQueue(int maxLines) : maxLines_(maxLines) {}

  // Queues one block; true when the queue was empty before, i.e. the caller should arrange
  // one drain on the window's thread.
  bool Push(std::string block);
  // Takes every queued block, oldest first.
  std::vector<std::string> TakeAll();

 private:
  struct QueuedBlock {
    std::string text;
    std::size_t lines;
  };

  const int maxLines_;
  std::mutex mutex_;
  std::deque<QueuedBlock> blocks_;
  std::size_t lines_ = 0;
};
