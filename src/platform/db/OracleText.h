#pragma once
// The text forms Oracle gives dates and numbers: the date format elements of to_char and the
// number reader of to_number. The SQL functions (OracleFunctions.h) and the field text
// (FieldValue.h) share them.

#include <optional>
#include <string>
#include <string_view>

// Formats a Julian day number (local wall-clock time; local midnight lies at .5) with Oracle's
// date format elements yyyy, mm, dd, hh24, hh, hh12, mi, ss in any letter case; other
// characters, and text in double quotes, are copied. The time is first rounded to the nearest
// second.
std::string FormatJulianDay(double julianDay, std::string_view format);

// Reads a number as Oracle's to_number does with the default number format: optional blanks,
// an optional sign, digits with at most one decimal point, an optional exponent, optional
// blanks. Empty optional when the text is no number.
std::optional<double> ParseOracleNumber(std::string_view text);
