/*
 * Provides Oracle's date format elements and to_number's default number reader, both as plain text
 * routines. FormatJulianDay converts the day to civil time once and then scans the format from
 * left to right, copying whatever is not an element. ParseOracleNumber first checks the shape of
 * the text by hand. It then hands only the checked span to std::from_chars, so the result does not
 * depend on the locale.
 */
#include "platform/db/OracleText.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "platform/rtl/JulianDay.h"
#include "platform/rtl/UnicodeText.h"

namespace {

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// Callers pass at no greater than text.size(), so the subtraction cannot wrap.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view element) {
  return text.size() - at >= element.size() &&
         SameTextAscii(text.substr(at, element.size()), element);
}

}  // namespace

std::string FormatJulianDay(double julianDay, std::string_view format) {
  const CivilTime t = CivilFromJulianDay(julianDay);
  std::string text;
  std::size_t i = 0;
  while (i < format.size()) {
    if (StartsWithNoCase(format, i, "yyyy")) {
      char year[16];
      std::snprintf(year, sizeof year, "%04d", t.year);
      text += year;
      i += 4;
    } else if (StartsWithNoCase(format, i, "hh24")) {
      text += TwoDigits(t.hour);
      i += 4;
    } else if (StartsWithNoCase(format, i, "hh12") || StartsWithNoCase(format, i, "hh")) {
      // Hour 0 gives 12, 13 gives 01, and 12 stays 12.
      text += TwoDigits(t.hour % 12 == 0 ? 12 : t.hour % 12);
      i += StartsWithNoCase(format, i, "hh12") ? 4 : 2;
    } else if (StartsWithNoCase(format, i, "mi")) {
      text += TwoDigits(t.minute);
      i += 2;
    } else if (StartsWithNoCase(format, i, "mm")) {
      text += TwoDigits(t.month);
      i += 2;
    } else if (StartsWithNoCase(format, i, "dd")) {
      text += TwoDigits(t.day);
      i += 2;
    } else if (StartsWithNoCase(format, i, "ss")) {
      text += TwoDigits(t.second);
      i += 2;
    } else if (format[i] == '"') {
      std::size_t end = format.find('"', i + 1);
      // A quote that never closes copies the rest of the format; i then passes the end and the
      // loop stops.
      if (end == std::string_view::npos) end = format.size();
      text += format.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      text += format[i++];
    }
  }
  return text;
}

std::optional<double> ParseOracleNumber(std::string_view text) {
  std::size_t i = 0;
  auto blank = [&](std::size_t at) {
    return at < text.size() && (text[at] == ' ' || text[at] == '\t');
  };
  auto digit = [&](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  while (blank(i)) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (digit(i)) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (digit(i)) ++i, ++digits;
  }
  // A lone sign, a lone point or blanks alone hold no digit and are rejected.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent marker needs digits after it: "1e" and "1e+" are rejected.
    if (!digit(i)) return std::nullopt;
    while (digit(i)) ++i;
  }
  const std::size_t end = i;
  while (blank(i)) ++i;
  // Anything after the trailing blanks, as in "12a", makes the text no number.
  if (i != text.size()) return std::nullopt;
  // from_chars reads no leading plus sign and ignores the process's locale.
  std::size_t first = start + ((text[start] == '+') ? 1 : 0);
  double number = 0;
  auto [rest, error] = std::from_chars(text.data() + first, text.data() + end, number);
  // A value too large for a double, such as "1e400", counts as no number.
  if (error == std::errc::result_out_of_range) return std::nullopt;
  if (error != std::errc() || rest != text.data() + end) return std::nullopt;
  return number;
}
