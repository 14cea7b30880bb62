#pragma once
// The installation's settings, read from settings.json in the current directory. Without the
// file the built-in values apply; a file that exists but cannot be read or parsed, has an
// unknown key or a value of the wrong type throws ESettingsError naming the file and the
// problem: a syntax error by its line and column, a value by its dotted key ("DBHim.Server").
// What the file may be and hold is bounded: a regular file (SettingsFile.h) of at most 1 MB, one
// JSON value and nothing after it but blanks, nesting of any depth without recursion, and
// values quoted in messages at most 64 characters long (QuotedValue.h).
//
// {
//   "DBAsutp":     { "Server": "demo-db/asutp", "Username": "ASUTP" },
//   "DBHim":       { "Server": "demo-db/lab",   "Username": "LAB" },
//   "ServicePort": 8081,
//   "LogLines":    10000
// }

#include <cstddef>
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
  // The file the values were read from, as its path was given; empty: the built-in values.
  std::string SourceFile;
};

// "line L, column C" (both from 1; the column counts UTF-8 characters) of the byte at offset in
// text, as an editor shows a position.
std::string TextPosition(const std::string& text, std::size_t offset);

// Reads the settings file at path (SourceFile: path as given); the built-in values when nothing
// exists at path itself (a symbolic link to nothing is an error). Throws ESettingsError.
TSettings ReadSettings(const std::string& path = "settings.json");
