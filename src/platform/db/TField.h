#pragma once
// One value of the current row of a query's result (a TOraQuery's Fields).

#include <cstdint>
#include <string>

#include "platform/db/TFieldType.h"

class QueryResult;

// A field of an open query: its name and kind, and its value in the query's current row. Valid
// while the query stays open; the query creates its fields on Open and drops them on Close.
class TField {
 public:
  // The result column's name, upper-cased ("dt" arrives as "DT").
  const std::string& FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  bool IsNull() const;
  // The field text: integer fields in decimal; floating-point fields by FloatToStr with the
  // host's decimal separator; string fields as stored; date fields as "dd.mm.yyyy hh:nn:ss";
  // NULL, and every field while the result has no current row, as the empty text.
  std::string AsString() const;
  // The value as a 32-bit integer; NULL (and no current row) reads as 0. Text that is no
  // integer throws EConvertError.
  std::int32_t AsInteger() const;

 private:
  friend class TOraQuery;
  std::string name_;
  TFieldType type_ = TFieldType::ftUnknown;
  const QueryResult* result_ = nullptr;  // the query's result; not owned
  int column_ = 0;
};
