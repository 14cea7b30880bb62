/*
 * Implements the scalar functions that translated Oracle SQL calls, and installs them on one
 * connection. Each callback reads its arguments with the engine's value calls and converts them
 * with the shared helpers FormatJulianDay, ParseOracleNumber, FloatToStr or UnicodeLower. It then
 * sets its outcome through ResultText, ResultError or the engine's own result calls. trunc,
 * to_char, to_number and lower give NULL for a NULL first argument; ora_bind_num parses only text
 * or blob and passes every other value through unchanged.
 */
#include "platform/db/OracleFunctions.h"

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/OracleText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/UnicodeText.h"
#include "platform/rtl/VisibleText.h"

namespace {

std::string InvalidNumberMessage(std::string_view text) {
  return "ORA-01722: invalid number: '" + VisibleText(text) + "'";
}

// Fails the statement with message, all of it (the engine copies the given length).
void ResultError(sqlite3_context* context, const std::string& message) {
  sqlite3_result_error(context, message.data(), static_cast<int>(message.size()));
}

// sqlite3_value_text must run before sqlite3_value_bytes so that the length is that of the UTF-8
// form just fetched. A null pointer gives the empty view, and the view lives only as long as the
// argument value.
std::string_view TextArgument(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)))
              : std::string_view();
}

void ResultText(sqlite3_context* context, const std::string& text) {
  // SQLITE_TRANSIENT makes the engine copy the bytes, since the string is gone once the callback
  // returns.
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

bool IsNumberValue(sqlite3_value* value) {
  int type = sqlite3_value_type(value);
  return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// trunc(date): the local midnight that begins the day.
void Trunc(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  // Midnight lies at .5, so adding .5 and flooring finds the day's midnight: 2460000.75 (06:00)
  // gives floor(2460001.25) - 0.5 = 2460000.5, and 2460000.25 (18:00) gives 2459999.5, the
  // midnight before.
  double day = sqlite3_value_double(argv[0]);
  sqlite3_result_double(context, std::floor(day + 0.5) - 0.5);
}

// to_char(date, format) and to_char(value).
void ToChar(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  if (argc == 1) {
    // One argument: text comes back unchanged, and integers and reals are both written through
    // their double value with a '.' separator.
    if (!IsNumberValue(argv[0])) return ResultText(context, std::string(TextArgument(argv[0])));
    return ResultText(context, FloatToStr(sqlite3_value_double(argv[0]), '.'));
  }
  // With a format, a NULL format gives NULL, and a date that is not stored as a number fails the
  // statement.
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(context);
  if (!IsNumberValue(argv[0])) {
    return ResultError(context, "ORA-01722: to_char expects a date");
  }
  ResultText(context, FormatJulianDay(sqlite3_value_double(argv[0]), TextArgument(argv[1])));
}

// to_number(text): strict; the empty text is NULL.
void ToNumber(sqlite3_context* context, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) return sqlite3_result_null(context);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    // A number passes through as a real, so an integer argument also comes back as a floating
    // value.
    return sqlite3_result_double(context, sqlite3_value_double(argv[0]));
  }
  std::string_view text = TextArgument(argv[0]);
  // The empty text is NULL here, as Oracle treats it.
  if (text.empty()) return sqlite3_result_null(context);
  std::optional<double> number = ParseOracleNumber(text);
  if (!number) return ResultError(context, InvalidNumberMessage(text));
  sqlite3_result_double(context, *number);
}

// ora_bind_num(value): a bound text where the statement computes or compares with numbers.
void BindNumber(sqlite3_context* context, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return sqlite3_result_value(context, argv[0]);
  std::string_view text = TextArgument(argv[0]);
  if (text.empty()) return sqlite3_result_null(context);
  std::optional<double> number = ParseOracleNumber(text);
  if (!number) return ResultError(context, InvalidNumberMessage(text));
  double whole = 0;
  // A whole value below 9e15 in magnitude, which is under 2^53, converts to an exact 64-bit
  // integer: '42' gives integer 42, while '4.2' and '1e16' stay real.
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
  // Every function is registered with UTF-8 text and, in the calls below, as deterministic.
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
  // The one-argument and two-argument to_char share ToChar, which chooses its form by argc.
  Register(db, "to_char", 1, true, ToChar);
  Register(db, "to_char", 2, true, ToChar);
  Register(db, "to_number", 1, true, ToNumber);
  Register(db, "ora_bind_num", 1, true, BindNumber);
  // A function registered under the name lower takes the place of the engine's built-in one on
  // this connection.
  Register(db, "lower", 1, true, Lower);
}
