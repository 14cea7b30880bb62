#include "data/TJsonMnlz.h"

#include "data/UDbClasses.h"
#include "platform/db/TOraQuery.h"

TJsonMnlz::TJsonMnlz() : TJsonMnlz(RequireDataModule().DBAsutp, RequireDataModule().qDynMnlz) {}

TJsonMnlz::TJsonMnlz(TOraSession& session, TOraQuery& query) : Params(MakeParams()) {
  Session = &session;
  Query = &query;
  Create();
}

TJsonMnlz::TCaptions TJsonMnlz::MakeParams() {
  // The captions mix Latin and Cyrillic letters that look alike, hence the escapes.
  return {
      {250, "V,\u043C/\u043C\u0438\u043D"},             // V,м/мин
      {251, "L, \u043C"},                               // L, м
      {255, "\u0412\u0435\u0441 \u0421\u041A,\u0442"},  // Вес СК,т
      {254, "\u0422 \u0366 ,\u0421"},                   // Т ͦ ,С
      {252, "t,\u043C\u0438\u043D"},                    // t,мин
      {258, "\u2116 \u0432 \u0441\u0435\u0440."},       // № в сер.
      {256, "\u0412\u0435\u0441 \u041F\u041A,\u0442"},  // Вес ПК,т
  };
}

void TJsonMnlz::FillData() {
  TJSONArray array;
  for (int unit = 1; unit <= 4; ++unit) array.AddElement(BuildUnit(unit));
  SetData(std::move(array));
}

TJSONObject TJsonMnlz::BuildUnit(int unit) const {
  const std::string suffix = "_" + std::to_string(unit);
  TJSONObject object;
  Query->First();
  object.AddPair("num_pl", Query->FieldByName("PL_NUM" + suffix).AsString());
  const TField& messageId = Query->FieldByName("ID_MSG");
  const TField& value = Query->FieldByName("MSG" + suffix);
  for (; !Query->Eof(); Query->Next()) {
    auto caption = Params.find(messageId.AsInteger());  // a NULL id reads as 0: no caption
    if (caption != Params.end()) object.AddPair(caption->second, value.AsString());
  }
  return object;
}
