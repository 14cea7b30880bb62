#pragma once
// The JSON object model of the converters: an array of objects whose pairs are text key and text
// value, in the order they were added. Its text has no blanks; strings are escaped as RFC 8259
// requires (quotation mark, reverse solidus, control characters) and nothing else is escaped.
//
// Both keep their content as its JSON text, written once as pairs and objects are added: adding
// a pair appends to one buffer (no allocation per pair once the buffer has grown), and the text
// of a whole array is one copy. Pairs() and Elements() read the content back for inspection.
// A plain value: copyable; an immutable one may be read by several threads at once.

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
  void AddPair(std::string_view key, std::string_view value);
  std::size_t Count() const { return count_; }
  // The pairs in the order they were added (decoded from the text).
  std::vector<Pair> Pairs() const;
  // Removes every pair, keeping the buffer for the next object.
  void Clear();

  // Appends the object's text to out.
  void WriteTo(std::string& out) const;
  std::string ToJSON() const;

 private:
  friend class TJSONArray;
  std::string pairs_;  // the pairs' text, separated by commas, without the braces
  std::size_t count_ = 0;
};

class TJSONArray {
 public:
  // Appends a copy of the object's text.
  void AddElement(const TJSONObject& element);
  std::size_t Count() const { return elements_.size(); }
  // The objects in array order (decoded from the text).
  std::vector<TJSONObject> Elements() const;

  // Appends the array's text to out; an empty array gives "[]".
  void WriteTo(std::string& out) const;
  std::string ToJSON() const;

 private:
  struct Element {
    std::size_t start;  // offset of the object's pairs text in text_
    std::size_t size;
    std::size_t count;  // its pairs
  };
  std::string text_;  // the objects' text, separated by commas, without the brackets
  std::vector<Element> elements_;
};

// Appends text as a JSON string (with its quotation marks) to out.
void WriteJsonString(std::string_view text, std::string& out);
