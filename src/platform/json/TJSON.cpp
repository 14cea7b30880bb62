#include "platform/json/TJSON.h"

#include <array>

namespace {

// Escape class of every byte: 0 copies the byte unchanged, any other value is the letter of a
// short escape, or 'u' for the six-character \u00XX form.
constexpr std::array<char, 256> MakeEscapeTable() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}

constexpr std::array<char, 256> kEscape = MakeEscapeTable();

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

// An object's text size when nothing needs escaping: keys, values, quotes, colons and commas.
std::size_t EstimateSize(const TJSONObject& object) {
  std::size_t size = 2;
  for (const auto& [key, value] : object.Pairs()) size += key.size() + value.size() + 6;
  return size;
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

void TJSONObject::AddPair(std::string key, std::string value) {
  if (key.empty()) return;
  pairs_.emplace_back(std::move(key), std::move(value));
}

void TJSONObject::WriteTo(std::string& out) const {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : pairs_) {
    if (!first) out.push_back(',');
    first = false;
    WriteJsonString(key, out);
    out.push_back(':');
    WriteJsonString(value, out);
  }
  out.push_back('}');
}

std::string TJSONObject::ToJSON() const {
  std::string out;
  out.reserve(EstimateSize(*this));
  WriteTo(out);
  return out;
}

void TJSONArray::WriteTo(std::string& out) const {
  std::size_t size = 2;
  for (const auto& element : elements_) size += EstimateSize(element) + 1;
  out.reserve(out.size() + size);
  out.push_back('[');
  bool first = true;
  for (const auto& element : elements_) {
    if (!first) out.push_back(',');
    first = false;
    element.WriteTo(out);
  }
  out.push_back(']');
}

std::string TJSONArray::ToJSON() const {
  std::string out;
  WriteTo(out);
  return out;
}
