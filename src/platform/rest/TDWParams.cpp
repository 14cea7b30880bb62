/*
 * Stores parameters in the order added and finds one by the first name that matches without regard
 * to ASCII case.
 */
#include "platform/rest/TDWParams.h"

#include "platform/rtl/IntegerText.h"
#include "platform/rtl/UnicodeText.h"

namespace {

bool IsSpacesOnly(const std::string& text) {
  // True for the empty text too, but only spaces count, so a tab goes on to StrToInt.
  return text.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

std::int32_t TJSONParam::AsInteger() const {
  if (IsSpacesOnly(value_) || SameTextAscii(value_, "null")) return 0;
  return StrToInt(value_);
}

void TDWParams::Add(std::string name, std::string value) {
  items_.emplace_back(std::move(name), std::move(value));
}

const TJSONParam* TDWParams::ItemsString(std::string_view name) const {
  for (const auto& item : items_) {
    if (SameTextAscii(item.ParamName(), name)) return &item;
  }
  return nullptr;
}
