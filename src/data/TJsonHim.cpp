#include "data/TJsonHim.h"

#include <cstddef>

#include "platform/db/TOraQuery.h"

TJsonHim::TJsonHim() : TJsonHim(RequireDataModule().DBHim, RequireDataModule().qHim) {}

TJsonHim::TJsonHim(TOraSession& session, TOraQuery& query) : Params(MakeParams()) {
  Session = &session;
  Query = &query;
  Create();
}

TJsonHim::TCaptions TJsonHim::MakeParams() {
  static const char* const columns[] = {
      "TIPPROBY", "DT",   "TM", "NPLAV", "NPROB", "C",   "MN",   "SI",   "S",     "P",
      "CR",       "NI",   "CU", "TI",    "AL",    "ALSOL", "AS_", "N",   "W",     "MO",
      "V",        "CA",   "NB", "B",     "CO",    "MGO", "CAO",  "SIO2", "FE",    "FEOK",
      "P2O5",     "AL2O3", "MNO", "OCH1", "SN",   "PB",  "ZN"};
  static const char* const captions[] = {
      "\u0422\u0438\u043F \u043F\u0440\u043E\u0431\u044B",  // Тип пробы
      "\u0414\u0430\u0442\u0430",                            // Дата
      "\u0412\u0440\u0435\u043C\u044F",                      // Время
      "\u2116 \u043F\u043B\u0430\u0432\u043A\u0438",         // № плавки
      "\u2116 \u043F\u0440\u043E\u0431\u044B",               // № пробы
      "C",  "Mn", "Si",    "S",  "P",  "Cr", "Ni",   "Cu",   "Ti",  "Al",  "AlSol", "As",
      "N",  "W",  "Mo",    "V",  "Ca", "Nb", "B",    "Co",   "MgO", "CaO", "SiO2",  "Fe",
      "FeO", "P2O5", "Al2O3", "MnO",
      "\u041E\u0441\u043D.",  // Осн.
      "Sn", "Pb", "Zn"};
  static_assert(std::size(columns) == 37 && std::size(captions) == 37);
  TCaptions table;
  for (std::size_t i = 0; i < std::size(columns); ++i) table[columns[i]] = captions[i];
  return table;
}

void TJsonHim::FillData() {
  TJSONArray array;
  Query->First();
  const std::vector<std::string> keys = FieldKeys();
  for (; !Query->Eof(); Query->Next()) {
    TJSONObject object;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      object.AddPair(keys[i], Query->Fields(static_cast<int>(i)).AsString());
    }
    array.AddElement(std::move(object));
  }
  SetData(std::move(array));
}

std::vector<std::string> TJsonHim::FieldKeys() const {
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(Query->FieldCount()));
  for (int i = 0; i < Query->FieldCount(); ++i) {
    const std::string& name = Query->Fields(i).FieldName();
    auto caption = Params.find(name);
    keys.push_back(caption != Params.end() ? caption->second : name);
  }
  return keys;
}
