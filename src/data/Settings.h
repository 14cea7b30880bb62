#pragma once
// The installation's settings, read from settings.json in the current directory. Without the
// file the built-in values apply; a file that exists but cannot be read or parsed, has an
// unknown key or a value of the wrong type throws ESettingsError naming the file and the
// problem.
//
// {
//   "DBAsutp":     { "Server": "demo-db/asutp", "Username": "ASUTP" },
//   "DBHim":       { "Server": "demo-db/lab",   "Username": "LAB" },
//   "ServicePort": 8081,
//   "LogLines":    10000
// }

#include <string>

struct TSessionSettings {
  std::string Server;    // database folder; a relative path resolves against the current dir
  std::string Username;  // the account (schema) to log into
};

struct TSettings {
  TSessionSettings DBAsutp{"demo-db/asutp", "ASUTP"};
  TSessionSettings DBHim{"demo-db/lab", "LAB"};
  int ServicePort = 8081;
  int LogLines = 10000;  // the window log's cap, in lines
};

// Reads the settings file at path; the built-in values when no file exists there.
TSettings ReadSettings(const std::string& path = "settings.json");
