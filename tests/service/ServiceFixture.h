#pragma once
// The routes end to end: a real data module on fixture databases, the real HTTP server on
// 127.0.0.1 with a port the system picks, and a recording stand-in for the main window.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FixtureDb.h"
#include "HttpTestClient.h"
#include "data/UDbClasses.h"
#include "platform/rest/TRESTServicePooler.h"
#include "service/IServerHost.h"

// Records the first item (the request line) of every logged request text.
class RecordingHost : public IServerHost {
 public:
  void AddLogToMemo(const TStringList& RequestHeader) override;
  std::string GetVersionDate() const override { return Version; }
  std::vector<std::string> LoggedRequestLines() const;

  std::string Version = "вер.31.12.2023";

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> logged_;
};

// Fixture databases with rows, the data module on them, and the server with TDMServer.
class ServiceServer {
 public:
  // asutpSql runs on the process-control database's schemas ({schema, statement} pairs), labSql
  // on LAB, before the data module loads.
  ServiceServer(const std::vector<std::pair<std::string, std::string>>& asutpSql,
                const std::vector<std::string>& labSql);
  ~ServiceServer();

  http_test::Reply Get(const std::string& target, const http_test::HeaderList& headers = {}) {
    return http_test::Get(port_, target, headers);
  }
  http_test::Reply Request(const std::string& method, const std::string& target) {
    return http_test::Request(port_, method, target);
  }

  FixtureDb asutp = FixtureDb::Asutp();
  FixtureDb lab = FixtureDb::Lab();
  RecordingHost host;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TRESTServicePooler> server;

 private:
  std::uint16_t port_ = 0;
};

// The values of one key in every object of a JSON array text, in array order; fails the
// current test when the text is no array of objects.
std::vector<std::string> ValuesOf(const std::string& arrayText, const std::string& key);

// The caption of the sample-number column: "№ пробы".
extern const std::string kSampleNumber;
