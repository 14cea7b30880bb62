#pragma once
// Oracle's functions for the embedded engine, and the date arithmetic behind them. Dates are
// local wall-clock time as a Julian day number (a Julian day begins at noon, so local midnight
// lies at .5).

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

// Registers on a connection: trunc(date) (local midnight), to_char(date, format) with the
// format elements yyyy, mm, dd, hh24, hh, mi, ss in any letter case (other characters, and
// text in double quotes, are copied), to_char(value), to_number(text) (invalid text fails the
// statement with "ORA-01722: invalid number: '<text>'"), a Unicode lower(text) in place of the
// engine's ASCII one, and ora_bind_num(value) (see OracleDialect.h). Throws EOraError.
void RegisterOracleFunctions(sqlite3* db);

// Formats a Julian day number with Oracle's date format elements; the time is first rounded to
// the nearest second.
std::string FormatJulianDay(double julianDay, std::string_view format);

// Reads a number as Oracle's to_number does with the default number format: optional blanks,
// an optional sign, digits with at most one decimal point, an optional exponent, optional
// blanks. Empty optional when the text is no number.
std::optional<double> ParseOracleNumber(std::string_view text);
