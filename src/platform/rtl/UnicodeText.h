#pragma once
// Text helpers (UTF-8 in, UTF-8 out): Unicode-aware lower-casing, and the ASCII rules by which
// names of HTTP, SQL and settings are compared, lower-cased and trimmed.

#include <string>
#include <string_view>

// Lower-cases every letter, Cyrillic included ("ВсЁ" -> "всё"); invalid UTF-8 bytes pass
// through unchanged.
std::string UnicodeLower(std::string_view text);
// Lower-cases ASCII letters only.
std::string AsciiLower(std::string_view text);
// Upper-cases ASCII letters only.
std::string AsciiUpper(std::string_view text);
// Lower-cases one ASCII letter; any other byte is returned unchanged.
constexpr char AsciiLowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Compares two texts without regard to the case of ASCII letters.
bool SameTextAscii(std::string_view a, std::string_view b);
// Blanks are the space and every control character below it.
constexpr bool IsAsciiBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
// text without leading and trailing blanks.
std::string_view TrimAsciiBlanks(std::string_view text);
