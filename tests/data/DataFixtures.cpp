/*
 * Builds the SQL text that fills the fixture tables, a session with one read-only query on it, the
 * JSON text of a converter's array and UTF-8 bytes from code points.
 */
#include "DataFixtures.h"

#include <filesystem>

SessionWithQuery::SessionWithQuery(const std::string& folder, const std::string& account,
                                   const std::vector<std::string>& sql) {
  session.Server = folder;
  session.Username = account;
  // The query points at this object's own session member, so it works only while this object
  // lives.
  query.Session = &session;
  query.ReadOnly = true;
  query.SQL().Assign(sql);
}

std::string Text(const std::shared_ptr<const TJSONArray>& array) {
  return array ? array->ToJSON() : std::string("<null>");
}

std::string MissingFolder() {
  return (std::filesystem::temp_directory_path() / "dyn-no-such-database-folder").string();
}

std::string SqlValue(const std::string& text) {
  // "NULL" is passed through unquoted so that a column can receive SQL NULL.
  if (text == "NULL") return text;
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    // A quote is doubled, so it's becomes 'it''s'.
    if (c == '\'') quoted += c;
  }
  return quoted + "'";
}

std::string CnvRow(int unit, const std::string& codeOper, const std::string& plNum, int idMsg) {
  // Columns are unit, operation code, message id, heat number. The code and heat number go in
  // unquoted as numbers, so CnvRow(1, "11", "1001") gives VALUES (1, 11, 272, 1001).
  return "INSERT INTO CNV_out_data VALUES (" + std::to_string(unit) + ", " + codeOper + ", " +
         std::to_string(idMsg) + ", " + plNum + ");";
}

std::string CatalogueEntry(const std::string& codeOper, const std::string& name, int group) {
  return "INSERT INTO EPP_CAT_OPER VALUES (" + codeOper + ", " + SqlValue(name) + ", " +
         std::to_string(group) + ");";
}

std::string MnlzRow(int unit, const std::string& idMsg, const std::string& msg,
                    const std::string& plNum) {
  // Every row gets the same fixed date, 2460000.5.
  return "INSERT INTO V_DYN_MNLZ VALUES (" + std::to_string(unit) + ", " + idMsg + ", " +
         SqlValue(msg) + ", " + plNum + ", 2460000.5);";
}

std::string Utf8(const std::vector<char32_t>& codePoints) {
  std::string out;
  for (char32_t c : codePoints) {
    // A code point below 0x80 takes one byte, below 0x800 two bytes: 0x416 gives D0 96.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
