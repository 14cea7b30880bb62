#include "platform/db/OracleFunctions.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/JulianDay.h"
#include "platform/rtl/UnicodeText.h"

namespace {

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view element) {
  return text.size() - at >= element.size() &&
         SameTextAscii(text.substr(at, element.size()), element);
}

std::string InvalidNumberMessage(std::string_view text) {
  return "ORA-01722: invalid number: '" + std::string(text) + "'";
}

std::string_view TextArgument(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)))
              : std::string_view();
}

void ResultText(sqlite3_context* context, const std::string& text) {
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

bool IsNumberValue(sqlite3_value* value) {
  int type = sqlite3_value_type(value);
  return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// trunc(date): the local midnight that begins the day.
void Trunc(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  double day = sqlite3_value_double(argv[0]);
  sqlite3_result_double(context, std::floor(day + 0.5) - 0.5);
}

// to_char(date, format) and to_char(value).
void ToChar(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  if (argc == 1) {
    if (!IsNumberValue(argv[0])) return ResultText(context, std::string(TextArgument(argv[0])));
    return ResultText(context, FloatToStr(sqlite3_value_double(argv[0]), '.'));
  }
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(context);
  if (!IsNumberValue(argv[0])) {
    return sqlite3_result_error(context, "ORA-01722: to_char expects a date", -1);
  }
  ResultText(context, FormatJulianDay(sqlite3_value_double(argv[0]), TextArgument(argv[1])));
}

// to_number(text): strict; the empty text is NULL.
void ToNumber(sqlite3_context* context, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) return sqlite3_result_null(context);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    return sqlite3_result_double(context, sqlite3_value_double(argv[0]));
  }
  std::string_view text = TextArgument(argv[0]);
  if (text.empty()) return sqlite3_result_null(context);
  std::optional<double> number = ParseOracleNumber(text);
  if (!number) return sqlite3_result_error(context, InvalidNumberMessage(text).c_str(), -1);
  sqlite3_result_double(context, *number);
}

// ora_bind_num(value): a bound text where the statement computes or compares with numbers.
void BindNumber(sqlite3_context* context, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return sqlite3_result_value(context, argv[0]);
  std::string_view text = TextArgument(argv[0]);
  if (text.empty()) return sqlite3_result_null(context);
  std::optional<double> number = ParseOracleNumber(text);
  if (!number) return sqlite3_result_error(context, InvalidNumberMessage(text).c_str(), -1);
  double whole = 0;
  if (std::modf(*number, &whole) == 0 && std::fabs(whole) < 9.0e15) {
    return sqlite3_result_int64(context, static_cast<sqlite3_int64>(whole));
  }
  sqlite3_result_double(context, *number);
}

void Lower(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  ResultText(context, UnicodeLower(TextArgument(argv[0])));
}

void Register(sqlite3* db, const char* name, int argc, bool deterministic,
              void (*function)(sqlite3_context*, int, sqlite3_value**)) {
  int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
  int rc = sqlite3_create_function_v2(db, name, argc, flags, nullptr, function, nullptr, nullptr,
                                      nullptr);
  if (rc != SQLITE_OK) {
    throw EOraError(std::string("Cannot register the function ") + name + ": " +
                    sqlite3_errstr(rc));
  }
}

}  // namespace

void RegisterOracleFunctions(sqlite3* db) {
  Register(db, "trunc", 1, true, Trunc);
  Register(db, "to_char", 1, true, ToChar);
  Register(db, "to_char", 2, true, ToChar);
  Register(db, "to_number", 1, true, ToNumber);
  Register(db, "ora_bind_num", 1, true, BindNumber);
  Register(db, "lower", 1, true, Lower);
}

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
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digit(i)) return std::nullopt;
    while (digit(i)) ++i;
  }
  const std::size_t end = i;
  while (blank(i)) ++i;
  if (i != text.size()) return std::nullopt;
  // from_chars reads no leading plus sign and ignores the process's locale.
  std::size_t first = start + ((text[start] == '+') ? 1 : 0);
  double number = 0;
  auto [rest, error] = std::from_chars(text.data() + first, text.data() + end, number);
  if (error == std::errc::result_out_of_range) return std::nullopt;
  if (error != std::errc() || rest != text.data() + end) return std::nullopt;
  return number;
}
