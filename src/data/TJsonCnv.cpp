/*
 * Builds the converter units' JSON array from the current row of the query, one object per unit 1
 * to 3. Each object reads the columns named with the unit's "_N" suffix. An empty name or
 * operation code is replaced by IdleName or IdleCode. FillData passes the array to the base
 * through SetData.
 */
#include "data/TJsonCnv.h"

#include <string>

#include "data/UDbClasses.h"
#include "platform/db/TOraQuery.h"

const char* const TJsonCnv::IdleName = "\u041F\u0440\u043E\u0441\u0442\u043E\u0439";  // Простой
const char* const TJsonCnv::IdleCode = "1";

namespace {

// Only an empty text is replaced; a text of spaces is kept as it is.
std::string TextOrDefault(std::string text, const char* fallback) {
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace

TJsonCnv::TJsonCnv() : TJsonCnv(RequireDataModule().DBAsutp, RequireDataModule().qTovrel) {}

TJsonCnv::TJsonCnv(TOraSession& session, TOraQuery& query) {
  Session = &session;
  Query = &query;
  Create();
}

void TJsonCnv::FillData() { SetData(BuildArray()); }

TJSONArray TJsonCnv::BuildArray() const {
  TJSONArray array;
  for (int unit = 1; unit <= 3; ++unit) {
    // For unit 2 the columns read are PL_NUM_2, name_2 and code_oper_2; PL_NUM gets no default, so
    // an empty heat number stays empty.
    const std::string suffix = "_" + std::to_string(unit);
    TJSONObject object;
    object.AddPair("PL_NUM", Query->FieldByName("PL_NUM" + suffix).AsString());
    object.AddPair("name", TextOrDefault(Query->FieldByName("name" + suffix).AsString(), IdleName));
    object.AddPair("code_oper",
                   TextOrDefault(Query->FieldByName("code_oper" + suffix).AsString(), IdleCode));
    array.AddElement(std::move(object));
  }
  return array;
}
