#include "platform/db/OracleFunctions.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/UnicodeText.h"

namespace {

constexpr long long kSecondsPerDay = 86400;

struct CivilTime {
  int year, month, day, hour, minute, second;
};

// Splits a Julian day number (rounded to the nearest second) into the civil date and time.
CivilTime ToCivil(double julianDay) {
  long long seconds = std::llround((julianDay + 0.5) * kSecondsPerDay);
  long long dayNumber = seconds / kSecondsPerDay;
  long long secondOfDay = seconds % kSecondsPerDay;
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --dayNumber;
  }
  // Fliegel and Van Flandern's inverse of the Julian day number.
  long long l = dayNumber + 68569;
  long long n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  long long i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  long long j = 80 * l / 2447;
  CivilTime civil{};
  civil.day = static_cast<int>(l - 2447 * j / 80);
  l = j / 11;
  civil.month = static_cast<int>(j + 2 - 12 * l);
  civil.year = static_cast<int>(100 * (n - 49) + i + l);
  civil.hour = static_cast<int>(secondOfDay / 3600);
  civil.minute = static_cast<int>(secondOfDay / 60 % 60);
  civil.second = static_cast<int>(secondOfDay % 60);
  return civil;
}

double FromCivil(int year, int month, int day, int hour, int minute, double second) {
  int a = (14 - month) / 12;
  long long y = year + 4800 - a;
  long long m = month + 12 * a - 3;
  long long jdn = day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
  return static_cast<double>(jdn) - 0.5 + (hour * 3600 + minute * 60 + second) / 86400.0;
}

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view element) {
  return text.size() - at >= element.size() && SameTextAscii(text.substr(at, element.size()), element);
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
  int rc = sqlite3_create_function_v2(db, name, argc, flags, nullptr, function, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    throw EOraError(std::string("Cannot register the function ") + name + ": " + sqlite3_errstr(rc));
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

double LocalJulianNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  return FromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec + static_cast<double>(millis) / 1000.0);
}

std::string FormatJulianDay(double julianDay, std::string_view format) {
  const CivilTime t = ToCivil(julianDay);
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
  auto blank = [&](std::size_t at) { return at < text.size() && (text[at] == ' ' || text[at] == '\t'); };
  auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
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
