#pragma once
// A value from a file quoted inside an error message, at a bounded length: whatever the file
// holds, the message stays a line an operator can read.

#include <cstddef>
#include <string>
#include <string_view>

// The most characters of a value that QuotedValue keeps.
inline constexpr std::size_t kQuotedValueCharacters = 64;

// text in double quotes: at most kQuotedValueCharacters UTF-8 characters of it (cut on a whole
// character), followed by "…" inside the quotes when it was longer. Quotes, backslashes and
// control characters (NUL and line breaks among them) are written as JSON escapes, so the
// message keeps to one line and ends nowhere early.
std::string QuotedValue(std::string_view text);
