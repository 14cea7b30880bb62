/*
 * Each field reads its value from the query's result at its own column; with no current row Value
 * yields nullptr, which reads as NULL, the empty text or 0.
 */
#include "platform/db/TField.h"

#include "platform/db/FieldValue.h"
#include "platform/db/QueryResult.h"

bool TField::IsNull() const {
  const FieldValue* value = result_->Value(column_);
  return !value || value->kind == FieldValue::Kind::Null;
}

std::string TField::AsString() const {
  const FieldValue* value = result_->Value(column_);
  return value ? FieldText(*value, type_) : std::string();
}

std::int32_t TField::AsInteger() const {
  const FieldValue* value = result_->Value(column_);
  return value ? FieldInteger(*value) : 0;
}
