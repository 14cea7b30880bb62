#include "platform/json/TJSON.h"

#include <array>
#include <string>
#include <utility>

namespace {

// The short escapes: a byte and the letter that stands for it after a reverse solidus. Both the
// writer's and the reader's tables come from this one list.
constexpr std::pair<char, char> kShortEscapes[] = {
    {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\f', 'f'}, {'\r', 'r'}, {'"', '"'}, {'\\', '\\'}};

// Escape class of every byte: 0 copies the byte unchanged, any other value is the letter of a
// short escape, or 'u' for the six-character \u00XX form.
constexpr std::array<char, 256> MakeEscapeTable() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  for (const auto& [byte, letter] : kShortEscapes) table[static_cast<unsigned char>(byte)] = letter;
  return table;
}

// The byte each short escape's letter stands for; 0 for any other letter.
constexpr std::array<char, 256> MakeUnescapeTable() {
  std::array<char, 256> table{};
  for (const auto& [byte, letter] : kShortEscapes) table[static_cast<unsigned char>(letter)] = byte;
  return table;
}

constexpr std::array<char, 256> kEscape = MakeEscapeTable();
constexpr std::array<char, 256> kUnescape = MakeUnescapeTable();

void AppendEscape(unsigned char byte, char kind, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (kind != 'u') {
    const char shortForm[2] = {'\\', kind};
    out.append(shortForm, 2);
    return;
  }
  const char longForm[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
  out.append(longForm, 6);
}

}  // namespace

void WriteJsonString(std::string_view text, std::string& out) {
  out.push_back('"');
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t runStart = 0;  // first byte of the pending run of unescaped bytes
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    const char kind = kEscape[byte];
    if (kind == 0) continue;
    out.append(data + runStart, i - runStart);
    AppendEscape(byte, kind, out);
    runStart = i + 1;
  }
  out.append(data + runStart, size - runStart);
  out.push_back('"');
}

namespace {

// Reads one JSON string as WriteJsonString wrote it, from text[at] (its opening quotation
// mark) on; at ends past its closing quotation mark.
std::string ReadJsonString(std::string_view text, std::size_t& at) {
  std::string out;
  ++at;  // the opening quotation mark
  while (at < text.size() && text[at] != '"') {
    if (text[at] != '\\') {
      out.push_back(text[at++]);
      continue;
    }
    const char kind = text[at + 1];
    at += 2;
    if (kind == 'u') {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(at, 4)), nullptr, 16)));
      at += 4;
      continue;
    }
    const char byte = kUnescape[static_cast<unsigned char>(kind)];
    out.push_back(byte != 0 ? byte : kind);
  }
  ++at;  // the closing quotation mark
  return out;
}

// The pairs of an object's pairs text.
std::vector<TJSONObject::Pair> ReadPairs(std::string_view text) {
  std::vector<TJSONObject::Pair> pairs;
  std::size_t at = 0;
  while (at < text.size()) {
    std::string key = ReadJsonString(text, at);
    ++at;  // colon
    std::string value = ReadJsonString(text, at);
    ++at;  // comma
    pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

}  // namespace

void TJSONObject::AddPair(std::string_view key, std::string_view value) {
  if (key.empty()) return;
  if (count_ > 0) pairs_.push_back(',');
  WriteJsonString(key, pairs_);
  pairs_.push_back(':');
  WriteJsonString(value, pairs_);
  ++count_;
}

std::vector<TJSONObject::Pair> TJSONObject::Pairs() const { return ReadPairs(pairs_); }

void TJSONObject::Clear() {
  pairs_.clear();
  count_ = 0;
}

void TJSONObject::WriteTo(std::string& out) const {
  out.reserve(out.size() + pairs_.size() + 2);
  out.push_back('{');
  out.append(pairs_);
  out.push_back('}');
}

std::string TJSONObject::ToJSON() const {
  std::string out;
  WriteTo(out);
  return out;
}

void TJSONArray::AddElement(const TJSONObject& element) {
  if (!elements_.empty()) text_.push_back(',');
  text_.push_back('{');
  elements_.push_back(Element{text_.size(), element.pairs_.size(), element.count_});
  text_.append(element.pairs_);
  text_.push_back('}');
}

std::vector<TJSONObject> TJSONArray::Elements() const {
  std::vector<TJSONObject> objects(elements_.size());
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    objects[i].pairs_ = text_.substr(elements_[i].start, elements_[i].size);
    objects[i].count_ = elements_[i].count;
  }
  return objects;
}

void TJSONArray::WriteTo(std::string& out) const {
  out.reserve(out.size() + text_.size() + 2);
  out.push_back('[');
  out.append(text_);
  out.push_back(']');
}

std::string TJSONArray::ToJSON() const {
  std::string out;
  WriteTo(out);
  return out;
}
