// libFuzzer target: arbitrary bytes as a statement of the Oracle dialect through the tokenizer
// and the rewrite for the embedded engine, as a number text through to_number's reader, and as
// a date format through to_char's formatter. Beyond crashes and sanitizer findings it traps
// when the translation breaks its own contract:
// - the bind list is the lower-cased list of bind names as written, each name once;
// - sysdate, when used, is the parameter right after the binds;
// - translating the result again changes nothing: every bind is gone, every ORDER BY term has
//   its NULLS clause, every word is upper-case and every empty literal is NULL already.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/db/OracleDialect.h"
#include "platform/db/OracleText.h"
#include "platform/rtl/UnicodeText.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckBinds(std::string_view sql, const TranslatedSql& translated) {
  const std::vector<std::string> written = OracleBindNames(sql);
  Require(written.size() == translated.binds.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    Require(AsciiLower(written[i]) == translated.binds[i]);
    for (std::size_t j = 0; j < i; ++j) Require(translated.binds[j] != translated.binds[i]);
  }
  const int next = static_cast<int>(translated.binds.size()) + 1;
  Require(translated.sysdateParameter == 0 || translated.sysdateParameter == next);
}

void CheckTranslatedAgainIsUnchanged(const TranslatedSql& translated) {
  const TranslatedSql again = TranslateOracleSql(translated.text);
  Require(again.binds.empty());
  Require(again.sysdateParameter == 0);
  Require(again.text == translated.text);
}

// A date between the years 1 and 9999, as a Julian day number, from the first bytes.
double PlausibleJulianDay(std::string_view bytes) {
  std::uint32_t raw = 0;
  std::memcpy(&raw, bytes.data(), std::min(bytes.size(), sizeof raw));
  constexpr double kFirst = 1721425.5;  // 0001-01-01 00:00
  constexpr double kSpan = 3652059.0;   // days up to 9999-12-31
  return kFirst + std::fmod(raw / 1000.0, kSpan);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const TranslatedSql translated = TranslateOracleSql(bytes);
  CheckBinds(bytes, translated);
  CheckTranslatedAgainIsUnchanged(translated);

  if (const auto number = ParseOracleNumber(bytes.substr(0, 256))) Require(!std::isnan(*number));
  FormatJulianDay(PlausibleJulianDay(bytes), bytes.substr(0, 256));
  return 0;
}
