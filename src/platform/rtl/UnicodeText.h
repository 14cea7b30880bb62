#pragma once
// Unicode-aware text helpers (UTF-8 in, UTF-8 out).

#include <string>
#include <string_view>

// Lower-cases every letter, Cyrillic included ("ВсЁ" -> "всё"); invalid UTF-8 bytes pass
// through unchanged.
std::string UnicodeLower(std::string_view text);
// Lower-cases ASCII letters only.
std::string AsciiLower(std::string_view text);
// Upper-cases ASCII letters only.
std::string AsciiUpper(std::string_view text);
// Compares two texts without regard to the case of ASCII letters.
bool SameTextAscii(std::string_view a, std::string_view b);
