#pragma once
// One value of a result row as read from the engine, and the field text of it.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/TFieldType.h"

struct sqlite3_stmt;

struct FieldValue {
  enum class Kind { Null, Integer, Real, Text };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;

  // Copies column `column` of the statement's current row.
  static FieldValue Read(sqlite3_stmt* statement, int column);
  // The same into this value, reusing its text buffer.
  void ReadFrom(sqlite3_stmt* statement, int column);
};

// The field kind a declared column type gives: NUMBER(p) / NUMBER(p,0) with p <= 9 integer,
// other NUMBER and FLOAT floating point, VARCHAR2 / CHAR string, DATE date; ftUnknown when
// the column has no declared type (an expression) or one not listed.
TFieldType FieldTypeOfDeclaration(std::string_view declaredType);

// The field kind a value's storage class gives, for columns without a declared type.
TFieldType FieldTypeOfValue(const FieldValue& value);

// The field text of a value in a field of the given kind (see TField::AsString).
std::string FieldText(const FieldValue& value, TFieldType type);

// The value as a 32-bit integer (NULL: 0); throws EConvertError "'<text>' is not a valid
// integer value" for text that is no integer (each NUL of the text written as \0).
std::int32_t FieldInteger(const FieldValue& value);
