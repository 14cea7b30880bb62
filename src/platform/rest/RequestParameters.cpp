/*
 * Parses a request's target and headers into what a handler receives. SplitTarget reduces the
 * target to origin form and cuts it at the first "?". ParseQueryItems splits the query into
 * decoded, trimmed name/value pairs. BuildParameterList appends those pairs and then the
 * non-control headers, and BuildRequestHeader lays out the request's text as a list of items.
 */
#include "platform/rest/RequestParameters.h"

#include <array>

#include "platform/rtl/IntegerText.h"
#include "platform/rtl/UnicodeText.h"

namespace {

// Headers that set options of the layer itself rather than carry a parameter.
constexpr std::array<std::string_view, 9> kControlWords = {
    "dwwelcomemessage", "dwaccesstag",   "datacompression",  "dwencodestrings",  "dwusecript",
    "dwassyncexec",     "binaryrequest", "dwconnectiondefs", "dwservereventname"};

// Yields one more part than there are separators, empty parts included: "a&&b" gives "a", "" and
// "b", and an empty text gives one empty part.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the "%". Otherwise, or when either is not a hex digit,
    // the "%" is copied and decoding resumes at the next character.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigitValue(text[i + 1]);
      const int low = HexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // For "%2F", high 2 and low 15 give 47, the character "/".
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

std::string_view OriginForm(std::string_view target) {
  if (target.empty() || target.front() == '/') return target;
  const std::size_t schemeEnd = target.find("://");
  // Without "://", or with nothing before it, the target is not in absolute form.
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return target;
  const std::string_view scheme = target.substr(0, schemeEnd);
  // A "/", "?" or "#" before "://" means the "://" sits in the path or query, so the target is
  // left as it is.
  if (scheme.find_first_of("/?#") != std::string_view::npos) return target;
  const std::string_view afterScheme = target.substr(schemeEnd + 3);
  const std::size_t authorityEnd = afterScheme.find_first_of("/?");
  if (authorityEnd == std::string_view::npos) return "/";
  return afterScheme.substr(authorityEnd);
}

std::pair<std::string_view, std::string_view> SplitTarget(std::string_view target) {
  target = OriginForm(target);
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return {target, {}};
  return {target.substr(0, mark), target.substr(mark + 1)};
}

std::vector<std::pair<std::string, std::string>> ParseQueryItems(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> items;
  if (query.empty()) return items;
  for (const std::string_view item : SplitAt(query, '&')) {
    const std::size_t equals = item.find('=');
    const std::string_view rawName = item.substr(0, equals);
    const std::string_view rawValue =
        equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
    std::string name(TrimAsciiBlanks(PercentDecode(rawName)));
    // This also drops empty items, since an empty item has an empty name.
    if (name.empty()) continue;
    std::string value(TrimAsciiBlanks(PercentDecode(rawValue)));
    items.emplace_back(std::move(name), std::move(value));
  }
  return items;
}

bool IsControlHeader(std::string_view headerName) {
  const std::string lower = AsciiLower(headerName);
  for (const std::string_view word : kControlWords) {
    // The match is on substrings, so "X-DWAccessTag" is a control header just as "dwaccesstag" is.
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

TDWParams BuildParameterList(const RestRequest& request) {
  TDWParams params;
  for (auto& [name, value] : ParseQueryItems(SplitTarget(request.Target).second)) {
    params.Add(std::move(name), std::move(value));
  }
  for (const auto& [name, value] : request.Headers) {
    // A header keeps its value as stored but takes a lower-cased name, whereas query items keep
    // their decoded case.
    if (!IsControlHeader(name)) params.Add(AsciiLower(name), value);
  }
  return params;
}

TStringList BuildRequestHeader(const RestRequest& request) {
  TStringList text;
  text.Add(std::string(TrimAsciiBlanks(request.RequestLine())));
  if (!request.Headers.empty()) {
    std::string lines;
    for (const auto& [name, value] : request.Headers) lines += name + ": " + value + "\r\n";
    text.Add(std::move(lines));
  }
  const auto [path, query] = SplitTarget(request.Target);
  // Only a GET gets the path, the decoded items and the raw query; the method compare is
  // exact-case.
  if (request.Method == "GET" && !query.empty()) {
    text.Add(std::string(path));
    std::string decoded;
    for (const auto& [name, value] : ParseQueryItems(query)) decoded += name + "=" + value + "\r\n";
    text.Add(std::move(decoded));
    text.Add(std::string(query));
  }
  return text;
}
