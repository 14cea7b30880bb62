#include "data/Settings.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/rtl/Exceptions.h"

namespace {

using JsonValue = rapidjson::Value;

[[noreturn]] void Fail(const std::string& path, const std::string& problem) {
  throw ESettingsError("Settings file \"" + path + "\": " + problem);
}

std::string ReadWholeFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) Fail(path, "cannot be read: it is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) Fail(path, "cannot be read");
  std::string content = text.str();
  static const std::string byteOrderMark = "\xEF\xBB\xBF";
  if (content.compare(0, byteOrderMark.size(), byteOrderMark) == 0) {
    content.erase(0, byteOrderMark.size());
  }
  return content;
}

// Reads the members of one JSON object: every member must be known and appear once.
class MemberReader {
 public:
  using Handler = std::function<void(const JsonValue&, const std::string& where)>;

  MemberReader(std::string path, std::string scope)
      : path_(std::move(path)), scope_(std::move(scope)) {}

  void On(const std::string& key, Handler handler) { handlers_[key] = std::move(handler); }

  void Read(const JsonValue& object) const {
    std::map<std::string, int> seen;
    for (const auto& member : object.GetObject()) {
      const std::string key(member.name.GetString(), member.name.GetStringLength());
      const std::string where = scope_.empty() ? key : scope_ + "." + key;
      auto handler = handlers_.find(key);
      if (handler == handlers_.end()) Fail(path_, "unknown key \"" + where + "\"");
      if (++seen[key] > 1) Fail(path_, "key \"" + where + "\" appears more than once");
      handler->second(member.value, where);
    }
  }

 private:
  std::string path_;
  std::string scope_;
  std::map<std::string, Handler> handlers_;
};

std::string StringValue(const std::string& path, const JsonValue& value, const std::string& where) {
  if (!value.IsString()) Fail(path, "\"" + where + "\" must be a string");
  return std::string(value.GetString(), value.GetStringLength());
}

int IntegerValue(const std::string& path, const JsonValue& value, const std::string& where,
                 int lowest, int highest) {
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
  MemberReader reader(path, where);
  reader.On("Server", [&](const JsonValue& v, const std::string& w) {
    session.Server = StringValue(path, v, w);
  });
  reader.On("Username", [&](const JsonValue& v, const std::string& w) {
    session.Username = StringValue(path, v, w);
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
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (error) Fail(path, "cannot be read: " + error.message());
  if (!exists) return settings;

  const std::string text = ReadWholeFile(path);
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError()) {
    Fail(path, "is not valid JSON at " + TextPosition(text, document.GetErrorOffset()) + ": " +
                   rapidjson::GetParseError_En(document.GetParseError()));
  }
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
  settings.SourceFile = path;
  return settings;
}
