/*
 * Turns the settings file's bytes into TSettings. ReadSettingsFile fetches the bytes, the byte
 * order mark is dropped, and rapidjson parses one value without recursion, after which only blanks
 * may follow. A MemberReader then sends each key to a handler that checks its value and writes it
 * into the settings, with a nested MemberReader for each session, so keys absent from the file
 * keep their built-in values. Every failure goes through Fail, which throws ESettingsError naming
 * the path; syntax errors are placed by TextPosition and value errors by dotted key.
 */
#include "data/Settings.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "data/QuotedValue.h"
#include "data/SettingsFile.h"
#include "platform/rtl/Exceptions.h"

namespace {

using JsonValue = rapidjson::Value;

// The longest database folder path (PATH_MAX less its terminating NUL) and the longest account:
// its schema file's name, the account and ".sqlite", is at most 255 bytes.
constexpr std::size_t kServerMaxBytes = 4095;
// 248 leaves room for the 7 bytes of ".sqlite": 248 + 7 = 255.
constexpr std::size_t kUsernameMaxBytes = 248;

// Iterative: the parser's depth lives on the heap, so deep nesting cannot overflow the stack.
// It stops after the one JSON value; what follows it is checked by RequireOnlyBlanksAfter.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag;

[[noreturn]] void Fail(const std::string& path, const std::string& problem) {
  FailSettings(path, problem);
}

[[noreturn]] void FailSyntax(const std::string& path, const std::string& text, std::size_t offset,
                             rapidjson::ParseErrorCode code) {
  Fail(path, "is not valid JSON at " + TextPosition(text, offset) + ": " +
                 rapidjson::GetParseError_En(code));
}

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Only JSON's blanks may follow the value; anything else, a NUL character included, is an error
// at its position.
void RequireOnlyBlanksAfter(const std::string& path, const std::string& text, std::size_t end) {
  const auto other =
      std::find_if_not(text.begin() + static_cast<std::ptrdiff_t>(end), text.end(), IsJsonBlank);
  if (other != text.end()) {
    FailSyntax(path, text, static_cast<std::size_t>(other - text.begin()),
               rapidjson::kParseErrorDocumentRootNotSingular);
  }
}

void ParseJson(const std::string& path, const std::string& text, rapidjson::Document& document) {
  rapidjson::MemoryStream stream(text.data(), text.size());
  // With kParseStopWhenDoneFlag the parse ends after the value, so trailing text raises no parse
  // error here, and Tell gives the byte just past the value.
  document.ParseStream<kParseFlags>(stream);
  if (document.HasParseError()) {
    FailSyntax(path, text, document.GetErrorOffset(), document.GetParseError());
  }
  RequireOnlyBlanksAfter(path, text, stream.Tell());
}

void RemoveByteOrderMark(std::string& text) {
  static const std::string byteOrderMark = "\xEF\xBB\xBF";
  // Only a mark at the very start is removed. The parser reads raw bytes and would otherwise meet
  // the mark where the value should begin, and positions in messages count from after it.
  if (text.compare(0, byteOrderMark.size(), byteOrderMark) == 0) {
    text.erase(0, byteOrderMark.size());
  }
}

// Reads the members of one JSON object: every member must be known and appear once.
class MemberReader {
 public:
  using Handler = std::function<void(const JsonValue&, const std::string& where)>;

  MemberReader(std::string path, std::string scope)
      : path_(std::move(path)), scope_(std::move(scope)) {}

  void On(const std::string& key, Handler handler) { handlers_[key] = std::move(handler); }

  // An unknown key fails before duplicates are counted. A duplicate fails only when its second
  // copy is reached, after the handler has already run for the first copy; either way the whole
  // read throws.
  void Read(const JsonValue& object) const {
    std::map<std::string, int> seen;
    for (const auto& member : object.GetObject()) {
      const std::string key(member.name.GetString(), member.name.GetStringLength());
      // Top-level keys stand alone ("ServicePort"); inside a session the scope prefixes them
      // ("DBHim.Server").
      const std::string where = scope_.empty() ? key : scope_ + "." + key;
      auto handler = handlers_.find(key);
      if (handler == handlers_.end()) Fail(path_, "unknown key " + QuotedValue(where));
      if (++seen[key] > 1) Fail(path_, "key " + QuotedValue(where) + " appears more than once");
      handler->second(member.value, where);
    }
  }

 private:
  std::string path_;
  std::string scope_;
  std::map<std::string, Handler> handlers_;
};

// A string of at most maxBytes without control characters (a NUL would cut a path short).
std::string StringValue(const std::string& path, const JsonValue& value, const std::string& where,
                        std::size_t maxBytes) {
  if (!value.IsString()) Fail(path, "\"" + where + "\" must be a string");
  const std::string_view text(value.GetString(), value.GetStringLength());
  // The limit counts bytes, not characters: a two-byte UTF-8 letter counts twice.
  if (text.size() > maxBytes) {
    Fail(path, "\"" + where + "\" must be at most " + std::to_string(maxBytes) +
                   " bytes long, not " + std::to_string(text.size()) + ": " + QuotedValue(text));
  }
  // The cast keeps UTF-8 bytes of 0x80 and above, which are negative where char is signed, from
  // passing as control characters; DEL (0x7F) is refused as well.
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  if (std::any_of(text.begin(), text.end(), control)) {
    Fail(path, "\"" + where + "\" must not hold control characters: " + QuotedValue(text));
  }
  return std::string(text);
}

int IntegerValue(const std::string& path, const JsonValue& value, const std::string& where,
                 int lowest, int highest) {
  // IsInt refuses numbers written with a fraction, such as 8081.5 or 8081.0, and numbers beyond
  // int's range.
  if (!value.IsInt()) Fail(path, "\"" + where + "\" must be an integer");
  const int number = value.GetInt();
  if (number < lowest || number > highest) {
    Fail(path, "\"" + where + "\" must lie from " + std::to_string(lowest) + " to " +
                   std::to_string(highest));
  }
  return number;
}

void ReadSession(const std::string& path, const JsonValue& value, const std::string& where,
                 TSessionSettings& session) {
  if (!value.IsObject()) Fail(path, "\"" + where + "\" must be an object");
  // Session members absent from the file keep the values session already holds, which are the
  // built-in ones.
  MemberReader reader(path, where);
  reader.On("Server", [&](const JsonValue& v, const std::string& w) {
    session.Server = StringValue(path, v, w, kServerMaxBytes);
  });
  reader.On("Username", [&](const JsonValue& v, const std::string& w) {
    session.Username = StringValue(path, v, w, kUsernameMaxBytes);
  });
  reader.Read(value);
}

}  // namespace

std::string TextPosition(const std::string& text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {  // a continuation byte is no character of its own
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

TSettings ReadSettings(const std::string& path) {
  TSettings settings;
  std::optional<std::string> text = ReadSettingsFile(path);
  if (!text) return settings;
  RemoveByteOrderMark(*text);
  rapidjson::Document document;
  ParseJson(path, *text, document);
  // A root that is an array, string or number is refused here, before any key is read.
  if (!document.IsObject()) Fail(path, "must hold one JSON object");

  MemberReader reader(path, "");
  reader.On("DBAsutp", [&](const JsonValue& v, const std::string& w) {
    ReadSession(path, v, w, settings.DBAsutp);
  });
  reader.On("DBHim", [&](const JsonValue& v, const std::string& w) {
    ReadSession(path, v, w, settings.DBHim);
  });
  reader.On("ServicePort", [&](const JsonValue& v, const std::string& w) {
    settings.ServicePort = IntegerValue(path, v, w, 0, 65535);
  });
  reader.On("LogLines", [&](const JsonValue& v, const std::string& w) {
    settings.LogLines = IntegerValue(path, v, w, 1, 100000000);
  });
  reader.Read(document);
  // SourceFile is set only once every key has been accepted, because any failure above throws
  // first.
  settings.SourceFile = path;
  return settings;
}
