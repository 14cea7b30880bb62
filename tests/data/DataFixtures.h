#pragma once
// Helpers for the data module's tests: fixture databases with rows, a connected session with one
// of the stored queries, and the JSON text of a converter's array.

#include <memory>
#include <string>
#include <vector>

#include "FixtureDb.h"
#include "platform/db/TOraQuery.h"
#include "platform/db/TOraSession.h"
#include "platform/json/TJSON.h"

// A session on a database folder with one query on it, as the data module configures them.
struct SessionWithQuery {
  SessionWithQuery(const std::string& folder, const std::string& account,
                   const std::vector<std::string>& sql);
  TOraSession session;
  TOraQuery query;
};

// The array's JSON text; "<null>" for a null snapshot.
std::string Text(const std::shared_ptr<const TJSONArray>& array);

// A folder path that does not exist (the database cannot be reached there).
std::string MissingFolder();

// SQL statements that fill the fixtures' tables.
std::string CnvRow(int unit, const std::string& codeOper, const std::string& plNum,
                   int idMsg = 272);
std::string CatalogueEntry(const std::string& codeOper, const std::string& name, int group = 30);
std::string MnlzRow(int unit, const std::string& idMsg, const std::string& msg,
                    const std::string& plNum);

// A SQL literal: the text quoted, or NULL for the text "NULL".
std::string SqlValue(const std::string& text);

// The UTF-8 form of a list of code points.
std::string Utf8(const std::vector<char32_t>& codePoints);
