#pragma once
// Small ASCII text helpers of the REST layer: HTTP names, paths and query items are compared and
// lower-cased by ASCII rules only.

#include <algorithm>
#include <string>
#include <string_view>

namespace rest_text {

inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return LowerAscii(c); });
  return lower;
}

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Blanks are the space and every control character below it.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

inline bool IsAllBlanks(std::string_view text) { return TrimBlanks(text).empty(); }

}  // namespace rest_text
