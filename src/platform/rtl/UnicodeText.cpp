/*
 * Case mapping and comparison over UTF-8 bytes. UnicodeLower decodes code points with utf8proc and
 * re-encodes their lower-case forms. The ASCII helpers work byte by byte and leave every byte at
 * or above 0x80 as it is.
 */
#include "platform/rtl/UnicodeText.h"

#include <utf8proc.h>

std::string UnicodeLower(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(text.size());
  while (remaining > 0) {
    utf8proc_int32_t codePoint = 0;
    utf8proc_ssize_t length = utf8proc_iterate(bytes, remaining, &codePoint);
    if (length <= 0) {  // an invalid byte passes through unchanged
      lower.push_back(static_cast<char>(*bytes));
      ++bytes;
      --remaining;
      continue;
    }
    // Four bytes hold any code point's UTF-8 form. A lower-case form may be longer or shorter than
    // its original, so input and output advance by separate lengths.
    utf8proc_uint8_t encoded[4];
    utf8proc_ssize_t encodedLength = utf8proc_encode_char(utf8proc_tolower(codePoint), encoded);
    lower.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(encodedLength));
    bytes += length;
    remaining -= length;
  }
  return lower;
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLowerChar(c);
  return lower;
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  // Both texts must be the same byte length, and only ASCII letters fold, so texts that differ
  // only in non-ASCII case compare unequal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  }
  return true;
}

std::string_view TrimAsciiBlanks(std::string_view text) {
  while (!text.empty() && IsAsciiBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiBlank(text.back())) text.remove_suffix(1);
  return text;
}
