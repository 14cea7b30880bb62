/*
 * Each setter keeps its value as text and fixes the type that decides how it is bound.
 */
#include "platform/db/TOraParam.h"

void TOraParam::SetAsString(std::string value) {
  type_ = TFieldType::ftString;
  value_ = std::move(value);
}

void TOraParam::SetAsInteger(std::int32_t value) {
  type_ = TFieldType::ftInteger;
  value_ = std::to_string(value);
}
