#pragma once
// The JSON object model of the converters: an array of objects whose pairs are text key and text
// value, in the order they were added. Its text has no blanks; strings are escaped as RFC 8259
// requires (quotation mark, reverse solidus, control characters) and nothing else is escaped.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TJSONObject {
 public:
  using Pair = std::pair<std::string, std::string>;

  // Appends a pair; a second pair with a key already present is kept as well. A pair whose key
  // is empty is not added.
  void AddPair(std::string key, std::string value);
  std::size_t Count() const { return pairs_.size(); }
  const std::vector<Pair>& Pairs() const { return pairs_; }

  // Appends the object's text to out.
  void WriteTo(std::string& out) const;
  std::string ToJSON() const;

 private:
  std::vector<Pair> pairs_;
};

class TJSONArray {
 public:
  void AddElement(TJSONObject element) { elements_.push_back(std::move(element)); }
  std::size_t Count() const { return elements_.size(); }
  const std::vector<TJSONObject>& Elements() const { return elements_; }

  // Appends the array's text to out; an empty array gives "[]".
  void WriteTo(std::string& out) const;
  std::string ToJSON() const;

 private:
  std::vector<TJSONObject> elements_;
};

// Appends text as a JSON string (with its quotation marks) to out.
void WriteJsonString(std::string_view text, std::string& out);
