#pragma once
// Oracle's functions for the embedded engine. Dates are local wall-clock time as a Julian day
// number (a Julian day begins at noon, so local midnight lies at .5); their text forms are in
// OracleText.h.

struct sqlite3;

// Registers on a connection: trunc(date) (local midnight), to_char(date, format) with the
// date format elements of FormatJulianDay, to_char(value), to_number(text) (invalid text fails
// the statement with "ORA-01722: invalid number: '<text>'", each NUL of the text written as
// \0), a Unicode lower(text) in place of the engine's ASCII one, and ora_bind_num(value) (see
// OracleDialect.h). Throws EOraError.
void RegisterOracleFunctions(sqlite3* db);
