/*
 * Quotes a value for an error message, escaping byte by byte while counting only UTF-8 lead bytes
 * toward the limit.
 */
#include "data/QuotedValue.h"

#include <cstdio>

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void AppendEscaped(std::string& out, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == '"' || c == '\\') {
    out += '\\';
    out += c;
  } else if (byte < 0x20 || byte == 0x7F) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04X", byte);
    out += escape;
  } else {
    out += c;
  }
}

}  // namespace

std::string QuotedValue(std::string_view text) {
  std::string quoted = "\"";
  std::size_t characters = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    // The 65th lead byte stops the loop unappended, so no character is split: 65 ASCII bytes keep
    // 64 plus the ellipsis.
    if (!IsContinuationByte(text[i]) && ++characters > kQuotedValueCharacters) break;
    AppendEscaped(quoted, text[i]);
  }
  if (i < text.size()) quoted += "…";
  quoted += '"';
  return quoted;
}
