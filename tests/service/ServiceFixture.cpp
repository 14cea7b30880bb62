/*
 * Builds the end-to-end test server. ServiceServer first runs the given SQL on both fixture
 * databases, then opens TDM on their folders, then starts a TRESTServicePooler on a port the
 * system picks. Every method module the pooler asks for is a TDMServer on the fixture's
 * RecordingHost. RecordingHost keeps each logged request line under a mutex, so tests can read the
 * list while requests add to it. ValuesOf parses a JSON array reply and collects one key's string
 * from each object.
 */
#include "ServiceFixture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "service/UDmServer.h"

const std::string kSampleNumber = "\u2116 \u043F\u0440\u043E\u0431\u044B";

void RecordingHost::AddLogToMemo(const TStringList& RequestHeader) {
  std::lock_guard lock(mutex_);
  // An empty header list still logs one empty line, so the count matches the handled requests.
  logged_.push_back(RequestHeader.Count() > 0 ? RequestHeader[0] : std::string());
}

std::vector<std::string> RecordingHost::LoggedRequestLines() const {
  std::lock_guard lock(mutex_);
  return logged_;
}

ServiceServer::ServiceServer(const std::vector<std::pair<std::string, std::string>>& asutpSql,
                             const std::vector<std::string>& labSql) {
  // The rows are written before TDM is created, so the data module opens on databases that already
  // hold them.
  for (const auto& [schema, sql] : asutpSql) asutp.Exec(schema, sql);
  for (const auto& sql : labSql) lab.Exec("LAB", sql);
  TSettings settings;
  settings.DBAsutp = {asutp.Folder(), "ASUTP"};
  settings.DBHim = {lab.Folder(), "LAB"};
  dm = std::make_unique<TDM>(settings);
  server = std::make_unique<TRESTServicePooler>();
  server->ServicePort = 0;
  // The factory captures this, so every TDMServer it makes logs to the same host.
  server->ServerMethodClass = [this]() -> std::unique_ptr<TServerMethodDataModule> {
    return std::make_unique<TDMServer>(host);
  };
  server->SetActive(true);
  port_ = server->BoundPort();
}

ServiceServer::~ServiceServer() {
  server.reset();  // running requests finish before the data module goes
  dm.reset();
}

std::vector<std::string> ValuesOf(const std::string& arrayText, const std::string& key) {
  std::vector<std::string> values;
  rapidjson::Document document;
  document.Parse(arrayText.c_str(), arrayText.size());
  if (document.HasParseError() || !document.IsArray()) {
    ADD_FAILURE() << "not a JSON array: " << arrayText;
    return values;
  }
  for (const auto& element : document.GetArray()) {
    if (!element.IsObject()) {
      ADD_FAILURE() << "not an object in " << arrayText;
      continue;
    }
    auto member = element.FindMember(key.c_str());
    // A key that is absent or not a string yields "<missing>", keeping the result aligned with the
    // array's elements.
    values.push_back(member != element.MemberEnd() && member->value.IsString()
                         ? member->value.GetString()
                         : "<missing>");
  }
  return values;
}
