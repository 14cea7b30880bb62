/*
 * Turns one request into a bounded log block and hands blocks from connection threads to the
 * window's thread. FormatLogBlock feeds the timestamp line and then each request item to a
 * BlockBuilder, which splits the text into lines, masks credential values, cuts long lines and
 * counts the lines it leaves out. Connection threads push finished blocks into TRequestLogQueue,
 * which trims its oldest blocks to the line cap; the window's thread takes them all in one swap.
 * TLogFlushTiming derives the next gathering delay from how long the last append took.
 */
#include "ui/RequestLog.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/rtl/UnicodeText.h"

namespace {

constexpr std::string_view kBeginRequest = "-----Begin Request-----------";
constexpr std::array<std::string_view, 3> kCredentialHeaders = {"authorization",
                                                                "proxy-authorization", "cookie"};

// Spaces and tabs around the name are trimmed first, so "Cookie :" and " cookie" both match; the
// comparison ignores ASCII case.
bool IsCredentialHeader(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  return std::any_of(kCredentialHeaders.begin(), kCredentialHeaders.end(),
                     [name](std::string_view header) { return SameTextAscii(name, header); });
}

// The position of the credential line's colon; npos when line is no credential header line.
std::size_t CredentialColon(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !IsCredentialHeader(line.substr(0, colon))) {
    return std::string_view::npos;
  }
  return colon;
}

// One line without its line break: "Name: value" becomes "Name: ***" for credential headers.
void AppendMaskedLine(std::string_view line, std::string& out) {
  const std::size_t colon = CredentialColon(line);
  if (colon == std::string_view::npos) {
    out += line;
    return;
  }
  out += line.substr(0, colon + 1);
  out += " ***";
}

// Appends text with the credential header lines masked, line breaks as they are.
void AppendMaskedText(std::string_view text, std::string& out) {
  std::size_t start = 0;
  // The `<=` lets the text after the last break, even when empty, go through AppendMaskedLine;
  // each break character is copied as it is.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    AppendMaskedLine(text.substr(start, end - start), out);
    if (end == text.size()) break;
    out += text[end];
    start = end + 1;
  }
}

bool IsUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

void AppendCutLine(std::string_view line, std::string& out) {
  if (line.size() <= kLogLineLimit) {
    out += line;
    return;
  }
  // line[kLogLineLimit] exists because the line is longer than the limit. Example: a two-byte
  // character at bytes 1023–1024 makes end step back to 1023, so 1023 bytes are kept.
  std::size_t end = kLogLineLimit;
  // A UTF-8 character has at most three continuation bytes; never cut one in two.
  while (end > 0 && IsUtf8Continuation(line[end])) --end;
  out += line.substr(0, end);
  out += kLogCutMark;
}

// Builds one block line by line: masks, cuts and counts, and keeps at most kLogBlockLineLimit.
class BlockBuilder {
 public:
  explicit BlockBuilder(std::string& block) : block_(block) {}

  void AddLine(std::string_view line) {
    // Once 100 lines are kept, later lines are only counted, and Finish adds one more line for
    // them.
    if (kept_ == kLogBlockLineLimit) {
      ++leftOut_;
      return;
    }
    ++kept_;
    // Only a credential line needs a masked copy; other lines are cut straight from the view.
    if (CredentialColon(line) == std::string_view::npos) {
      AppendCutLine(line, block_);
    } else {
      std::string masked;
      AppendMaskedLine(line, masked);
      AppendCutLine(masked, block_);
    }
    block_ += '\n';
  }

  // Adds every line of text: "\r\n", "\n" and a lone "\r" each end one line; the text after
  // the last break is a line of its own, empty or not.
  void AddText(std::string_view text) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos) {
        AddLine(text.substr(start));
        return;
      }
      AddLine(text.substr(start, end - start));
      start = end + 1;
      // "\r\n" is consumed as one break, but "\n\r" counts as two. Example: "a\r\nb\n" gives the
      // lines "a", "b" and a final empty "".
      if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
  }

  void Finish() {
    if (leftOut_ > 0) {
      block_ += LinesLeftOutLine(leftOut_);
      block_ += '\n';
    }
  }

 private:
  std::string& block_;
  std::size_t kept_ = 0;
  std::size_t leftOut_ = 0;
};

}  // namespace

std::string CutLogLine(std::string_view line) {
  std::string out;
  AppendCutLine(line, out);
  return out;
}

std::string LinesLeftOutLine(std::size_t count) {
  return "... " + std::to_string(count) + " lines left out";
}

std::string FormatLogTimestamp(const std::tm& local, char timeSeparator) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d%c%02d%c%02d", local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, timeSeparator, local.tm_min,
                timeSeparator, local.tm_sec);
  return text;
}

std::tm LogLocalTime(std::chrono::system_clock::time_point moment) {
  // -1 marks "no second converted yet" on this thread; the cached tm is returned by value.
  thread_local std::time_t lastSeconds = -1;
  thread_local std::tm lastLocal{};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  if (seconds != lastSeconds) {
    localtime_r(&seconds, &lastLocal);
    lastSeconds = seconds;
  }
  return lastLocal;
}

std::string MaskCredentialHeaders(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  AppendMaskedText(text, out);
  return out;
}

std::string FormatLogBlock(const std::tm& local, char timeSeparator,
                           const TStringList& requestHeader) {
  std::string block;
  BlockBuilder builder(block);
  // The timestamp line is the first of the kLogBlockLineLimit lines.
  builder.AddLine(FormatLogTimestamp(local, timeSeparator) + std::string(kBeginRequest));
  for (const std::string& item : requestHeader.Lines()) builder.AddText(item);
  builder.Finish();
  return block;
}

std::size_t LogBlockLines(std::string_view block) {
  // Example: "a\nb\n" holds 2 breaks and counts as 3 lines.
  return static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n')) + 1;
}

bool TRequestLogQueue::Push(std::string block) {
  const std::size_t lines = LogBlockLines(block);  // counted before the lock: pushers contend
  MutexLock lock(mutex_);
  const bool wasEmpty = blocks_.empty();
  lines_ += lines;
  blocks_.push_back({std::move(block), lines});
  // The newest block always stays, even alone over the cap. Example: cap 10000, 9990 queued, a
  // 20-line push gives 10010, so the oldest blocks go until at most 10000 lines remain or one
  // block is left.
  while (maxLines_ > 0 && blocks_.size() > 1 && lines_ > static_cast<std::size_t>(maxLines_)) {
    lines_ -= blocks_.front().lines;
    blocks_.pop_front();
  }
  return wasEmpty;
}

std::vector<std::string> TRequestLogQueue::TakeAll() {
  std::deque<QueuedBlock> taken;
  {
    MutexLock lock(mutex_);
    // Only the swap happens under the lock; moving the texts out is done after it, so pushers
    // never wait for that.
    taken.swap(blocks_);
    lines_ = 0;
  }
  std::vector<std::string> texts;
  texts.reserve(taken.size());
  for (QueuedBlock& block : taken) texts.push_back(std::move(block.text));
  return texts;
}

void TLogFlushTiming::AppendTook(std::chrono::steady_clock::duration took) {
  const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(took);
  // Example: an append of 150 ms gives 600 ms; 10 ms gives 40, raised to 100; 800 ms gives 3200,
  // lowered to 2000.
  delay_ = std::clamp(tookMs * kDelayPerAppendTime, kShortestDelay, kLongestDelay);
}
