#pragma once
// The Oracle dialect of the stored SQL texts, translated for the embedded engine.
//
// The translation works on tokens (string literals with '' escapes, "quoted identifiers",
// -- and /* */ comments, :binds), so nothing inside a literal or a comment is ever touched:
// - every bind :name becomes a numbered parameter; all places of one name (without regard to
//   case) share one number, given in order of first occurrence;
// - a bind that stands next to an arithmetic or comparison operator (+ - * / = <> != ^= < > <=
//   >=) is wrapped in ora_bind_num(), which turns numeric text into a number and fails the
//   statement with the invalid-number error for any other text, as Oracle converts a text
//   bound where the SQL computes or compares with numbers; binds elsewhere pass unchanged;
// - a text bind's own form, to_char(:name), becomes the plain parameter, never wrapped: the
//   statement compares it as text, whatever operator stands beside it (the bound value is
//   text already, as to_char would make it);
// - a bare sysdate becomes one extra parameter that the query binds with the local wall-clock
//   time when it executes, so the clock is the same for every row of one run;
// - each ORDER BY term without an explicit NULLS clause gets Oracle's null ordering (ascending:
//   NULLS LAST, descending: NULLS FIRST), also inside over(...);
// - the empty text literal '' becomes NULL, as Oracle treats the empty text;
// - a text literal holding a NUL character becomes the concatenation of its pieces and
//   char(0), since the engine would end the literal at the NUL;
// - unquoted identifiers (and keywords) are upper-cased, as Oracle folds them, so the engine
//   reports an unquoted alias such as dt as "DT" while a quoted "Dt" keeps its case. Names are
//   matched without regard to case by the engine, so the meaning does not change.
// trunc, to_char, to_number, lower and ora_bind_num are functions the session registers
// (OracleFunctions.h).

#include <string>
#include <string_view>
#include <vector>

struct TranslatedSql {
  // The statement text for the embedded engine.
  std::string text;
  // Bind names, lower-cased, in order of first occurrence; name i is parameter number i + 1.
  std::vector<std::string> binds;
  // The parameter number that carries sysdate, or 0 when the text does not use it.
  int sysdateParameter = 0;
};

// Translates one statement of the Oracle dialect.
TranslatedSql TranslateOracleSql(std::string_view sql);

// The bind names of a text as written, in order of first occurrence, each name once (compared
// without regard to case).
std::vector<std::string> OracleBindNames(std::string_view sql);
