#pragma once
// A named bind parameter of a query (a TOraQuery's Params).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/db/TFieldType.h"

class TOraParam {
 public:
  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return type_; }
  bool IsNull() const { return !value_.has_value(); }
  // The value as text; the empty text when it has no value.
  std::string AsString() const { return value_.value_or(std::string()); }
  // Sets a text value; the parameter's type becomes text. An empty text binds as NULL, as
  // Oracle treats the empty text.
  void SetAsString(std::string value);
  void SetAsInteger(std::int32_t value);
  void Clear() { value_.reset(); }

 private:
  friend class TOraQuery;
  std::string name_;
  TFieldType type_ = TFieldType::ftUnknown;
  std::optional<std::string> value_;
};
