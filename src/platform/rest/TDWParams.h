#pragma once
// The request's parameter list: the query items, then the request headers, then the declared
// defaults the request lacks. Looked up by name without regard to ASCII case; the first match
// wins, so a query item beats a header of the same name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TJSONParam {
 public:
  TJSONParam(std::string name, std::string value)
      : name_(std::move(name)), value_(std::move(value)) {}

  const std::string& ParamName() const { return name_; }
  // The value as text; never fails, whatever the value.
  const std::string& AsString() const { return value_; }
  // The value as a signed 32-bit integer: empty text, blanks only and "null" in any case give
  // 0; any other text goes through StrToInt and may throw EConvertError.
  std::int32_t AsInteger() const;

 private:
  std::string name_;
  std::string value_;
};

class TDWParams {
 public:
  void Add(std::string name, std::string value);
  // The first parameter of that name (ASCII case ignored), or nullptr.
  const TJSONParam* ItemsString(std::string_view name) const;
  std::size_t Count() const { return items_.size(); }
  const std::vector<TJSONParam>& Items() const { return items_; }

 private:
  std::vector<TJSONParam> items_;
};
