#include "platform/rtl/IntegerText.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/VisibleText.h"

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// Length of the hexadecimal prefix ("$", "x", "X", "0x", "0X") at pos, or 0 for none.
std::size_t HexPrefixLength(const std::string& text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const char c = text[pos];
  if (c == '$' || c == 'x' || c == 'X') return 1;
  if (c == '0' && pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) return 2;
  return 0;
}

// The digits from pos to the end as an unsigned magnitude; nullopt when there is no digit, a
// character is no digit of the base, or the magnitude exceeds limit.
std::optional<std::uint64_t> ParseMagnitude(const std::string& text, std::size_t pos, int base,
                                            std::uint64_t limit) {
  if (pos >= text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = HexDigitValue(text[pos]);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > limit) return std::nullopt;
  }
  return value;
}

std::optional<std::int32_t> TryStrToInt(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (const std::size_t prefix = HexPrefixLength(text, pos); prefix > 0) {
    const auto pattern = ParseMagnitude(text, pos + prefix, 16, 0xFFFFFFFFull);
    if (!pattern) return std::nullopt;
    // The digits are a 32-bit pattern; a sign negates it in two's complement.
    std::uint32_t bits = static_cast<std::uint32_t>(*pattern);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  const auto magnitude = ParseMagnitude(text, pos, 10, limit);
  if (!magnitude) return std::nullopt;
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t StrToInt(const std::string& text) {
  if (const auto value = TryStrToInt(text)) return *value;
  throw EConvertError("'" + VisibleText(text) + "' is not a valid integer value");
}
