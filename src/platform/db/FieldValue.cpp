/*
 * Reads one column of a stepped statement into a tagged FieldValue. It maps a declared column type
 * to a TFieldType. It then renders the value as text according to that type, or converts it to a
 * 32-bit integer. The declared type decides how a number is shown. The value's own storage class
 * decides only when no type is declared or the value is NULL or text.
 */
#include "platform/db/FieldValue.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/db/OracleText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/UnicodeText.h"
#include "platform/rtl/VisibleText.h"

namespace {

// The comparison is ASCII and case-insensitive on a prefix, so "varchar2(20)" matches "VARCHAR".
bool StartsWithWord(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && SameTextAscii(text.substr(0, word.size()), word);
}

// Reads "(p)" or "(p,s)" after a type name; precision 0 when absent.
void ReadPrecision(std::string_view rest, int& precision, int& scale) {
  precision = 0;
  scale = 0;
  std::size_t open = rest.find('(');
  if (open == std::string_view::npos) return;
  const char* p = rest.data() + open + 1;
  const char* end = rest.data() + rest.size();
  while (p < end && *p == ' ') ++p;
  // If no digits follow, from_chars leaves precision at 0 and does not move p.
  p = std::from_chars(p, end, precision).ptr;
  while (p < end && *p == ' ') ++p;
  if (p < end && *p == ',') {
    ++p;
    while (p < end && *p == ' ') ++p;
    // Example: "NUMBER(10, 2)" gives precision 10 and scale 2, and "NUMBER(9)" gives 9 and 0.
    std::from_chars(p, end, scale);
  }
}

std::string IntegerText(std::int64_t value) { return std::to_string(value); }

constexpr const char* kDateTimeFormat = "dd.mm.yyyy hh24:mi:ss";

}  // namespace

FieldValue FieldValue::Read(sqlite3_stmt* statement, int column) {
  FieldValue value;
  value.ReadFrom(statement, column);
  return value;
}

void FieldValue::ReadFrom(sqlite3_stmt* statement, int column) {
  // Cleared first, so a reused value never keeps the text of an earlier read.
  text.clear();
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      kind = Kind::Integer;
      integer = sqlite3_column_int64(statement, column);
      break;
    case SQLITE_FLOAT:
      kind = Kind::Real;
      real = sqlite3_column_double(statement, column);
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      kind = Kind::Text;
      // The pointer is taken before the byte count, as the engine's API requires. A zero-length
      // value may give a null pointer, which leaves text empty.
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
      int size = sqlite3_column_bytes(statement, column);
      if (bytes) text.assign(bytes, static_cast<std::size_t>(size));
      break;
    }
    default:
      kind = Kind::Null;
      break;
  }
}

TFieldType FieldTypeOfDeclaration(std::string_view declared) {
  while (!declared.empty() && declared.front() == ' ') declared.remove_prefix(1);
  if (StartsWithWord(declared, "NUMBER") || StartsWithWord(declared, "DECIMAL") ||
      StartsWithWord(declared, "NUMERIC")) {
    int precision = 0;
    int scale = 0;
    ReadPrecision(declared, precision, scale);
    // Example: NUMBER(9) is an integer, while NUMBER(10), NUMBER(5,2) and a bare NUMBER (precision
    // 0) are floats.
    return (precision > 0 && precision <= 9 && scale == 0) ? TFieldType::ftInteger
                                                           : TFieldType::ftFloat;
  }
  // The NUMBER family is checked first, so its precision rule decides before these plain prefixes.
  for (std::string_view name : {"FLOAT", "BINARY_FLOAT", "BINARY_DOUBLE", "REAL", "DOUBLE"}) {
    if (StartsWithWord(declared, name)) return TFieldType::ftFloat;
  }
  for (std::string_view name : {"INTEGER", "INT", "SMALLINT"}) {
    if (StartsWithWord(declared, name)) return TFieldType::ftInteger;
  }
  for (std::string_view name : {"VARCHAR", "NVARCHAR", "CHAR", "NCHAR", "CLOB", "TEXT"}) {
    if (StartsWithWord(declared, name)) return TFieldType::ftString;
  }
  if (StartsWithWord(declared, "DATE") || StartsWithWord(declared, "TIMESTAMP")) {
    return TFieldType::ftDate;
  }
  // An empty or unlisted declaration gives ftUnknown, and FieldText then goes by the value's
  // storage class.
  return TFieldType::ftUnknown;
}

TFieldType FieldTypeOfValue(const FieldValue& value) {
  switch (value.kind) {
    case FieldValue::Kind::Integer:
      return TFieldType::ftInteger;
    case FieldValue::Kind::Real:
      return TFieldType::ftFloat;
    case FieldValue::Kind::Text:
      return TFieldType::ftString;
    default:
      return TFieldType::ftUnknown;
  }
}

std::string FieldText(const FieldValue& value, TFieldType type) {
  using Kind = FieldValue::Kind;
  // NULL gives empty text for every type, and stored text is returned as is, even in numeric or
  // date fields.
  if (value.kind == Kind::Null) return std::string();
  if (value.kind == Kind::Text) return value.text;
  const double number =
      value.kind == Kind::Integer ? static_cast<double>(value.integer) : value.real;
  switch (type) {
    case TFieldType::ftInteger:
      // A real value in an integer field rounds half away from zero: 2.5 gives "3" and -2.5 gives
      // "-3".
      return value.kind == Kind::Integer ? IntegerText(value.integer)
                                         : IntegerText(std::llround(value.real));
    case TFieldType::ftDate:
      // The number is taken as a Julian day, whether it was stored as an integer or a real.
      return FormatJulianDay(number, kDateTimeFormat);
    case TFieldType::ftFloat:
      // The separator comes from the locale settings, not from the C locale.
      return FloatToStr(number, DecimalSeparator());
    default:  // no declared kind: the value's own storage class decides
      return value.kind == Kind::Integer ? IntegerText(value.integer)
                                         : FloatToStr(value.real, DecimalSeparator());
  }
}

std::int32_t FieldInteger(const FieldValue& value) {
  using Kind = FieldValue::Kind;
  std::int64_t wide = 0;
  switch (value.kind) {
    case Kind::Null:
      // NULL reads as 0, so callers cannot tell NULL from a stored zero.
      return 0;
    case Kind::Integer:
      wide = value.integer;
      break;
    case Kind::Real:
      // NaN and infinities are rejected before llround, whose result is unspecified for them.
      if (!std::isfinite(value.real))
        throw EConvertError("'" + FloatToStr(value.real, '.') + "' is not a valid integer value");
      wide = std::llround(value.real);
      break;
    case Kind::Text: {
      std::string_view text = value.text;
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      if (!text.empty() && text.front() == '+') text.remove_prefix(1);
      auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), wide);
      // A value past the range of int64 makes from_chars report an error, and the message shows
      // the original text.
      if (text.empty() || error != std::errc() || rest != text.data() + text.size()) {
        throw EConvertError("'" + VisibleText(value.text) + "' is not a valid integer value");
      }
      break;
    }
  }
  // Example: 3000000000 fits int64 but exceeds int32's maximum of 2147483647, so it throws.
  if (wide < std::numeric_limits<std::int32_t>::min() ||
      wide > std::numeric_limits<std::int32_t>::max()) {
    throw EConvertError("'" + std::to_string(wide) + "' is not a valid integer value");
  }
  return static_cast<std::int32_t>(wide);
}
