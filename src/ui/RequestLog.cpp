#include "ui/RequestLog.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "platform/rtl/UnicodeText.h"

namespace {

constexpr std::string_view kBeginRequest = "-----Begin Request-----------";
constexpr std::array<std::string_view, 3> kCredentialHeaders = {"authorization",
                                                                "proxy-authorization", "cookie"};

bool IsCredentialHeader(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  return std::any_of(kCredentialHeaders.begin(), kCredentialHeaders.end(),
                     [name](std::string_view header) { return SameTextAscii(name, header); });
}

// One line without its line break: "Name: value" becomes "Name: ***" for credential headers.
void AppendMaskedLine(std::string_view line, std::string& out) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !IsCredentialHeader(line.substr(0, colon))) {
    out += line;
    return;
  }
  out += line.substr(0, colon + 1);
  out += " ***";
}

// Appends text with the credential header lines masked, line breaks as they are.
void AppendMaskedText(std::string_view text, std::string& out) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    AppendMaskedLine(text.substr(start, end - start), out);
    if (end == text.size()) break;
    out += text[end];
    start = end + 1;
  }
}

std::size_t CountLines(const std::string& block) {
  return static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n')) + 1;
}

}  // namespace

std::string FormatLogTimestamp(const std::tm& local, char timeSeparator) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d%c%02d%c%02d", local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, timeSeparator, local.tm_min,
                timeSeparator, local.tm_sec);
  return text;
}

std::string MaskCredentialHeaders(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  AppendMaskedText(text, out);
  return out;
}

std::string FormatLogBlock(const std::tm& local, char timeSeparator,
                           const TStringList& requestHeader) {
  std::string block = FormatLogTimestamp(local, timeSeparator);
  block += kBeginRequest;
  block += '\n';
  for (const std::string& item : requestHeader.Lines()) {
    AppendMaskedText(item, block);
    block += '\n';
  }
  // The window shows "\n" as its line break; a "\r\n" pair is one break.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i] == '\r' && i + 1 < block.size() && block[i + 1] == '\n') continue;
    block[kept++] = block[i];
  }
  block.resize(kept);
  return block;
}

bool TRequestLogQueue::Push(std::string block) {
  const std::size_t lines = CountLines(block);  // counted before the lock: pushers contend on it
  std::lock_guard lock(mutex_);
  const bool wasEmpty = blocks_.empty();
  lines_ += lines;
  blocks_.push_back({std::move(block), lines});
  while (maxLines_ > 0 && blocks_.size() > 1 && lines_ > static_cast<std::size_t>(maxLines_)) {
    lines_ -= blocks_.front().lines;
    blocks_.pop_front();
  }
  return wasEmpty;
}

std::vector<std::string> TRequestLogQueue::TakeAll() {
  std::deque<QueuedBlock> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(blocks_);
    lines_ = 0;
  }
  std::vector<std::string> texts;
  texts.reserve(taken.size());
  for (QueuedBlock& block : taken) texts.push_back(std::move(block.text));
  return texts;
}
