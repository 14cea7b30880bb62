/*
 * Turns every row of the laboratory query into one JSON object per row. Each pair's key is the
 * field's caption from Params, or the field's own name when Params has none. FieldKeys works out
 * these keys once and reuses them on later refreshes while the result keeps the same field names.
 * ApplySelection writes a request's selection into the query before the rows are read. A failed
 * read closes the query and rethrows before SetData runs.
 */
#include "data/TJsonHim.h"

#include <cstddef>
#include <iterator>
#include <utility>

#include "data/StoredQueries.h"
#include "data/UDbClasses.h"
#include "platform/db/TOraQuery.h"

TJsonHim::TJsonHim() : TJsonHim(RequireDataModule().DBHim, RequireDataModule().qHim) {}

// Params is built in the initializer list, so it is already filled when Create runs in the body.
TJsonHim::TJsonHim(TOraSession& session, TOraQuery& query) : Params(MakeParams()) {
  Session = &session;
  Query = &query;
  Create();
}

TJsonHim::TCaptions TJsonHim::MakeParams() {
  // Column name and caption, in the order of the result's columns.
  static const std::pair<const char*, const char*> captions[] = {
      {"TIPPROBY", "\u0422\u0438\u043F \u043F\u0440\u043E\u0431\u044B"},  // Тип пробы
      {"DT", "\u0414\u0430\u0442\u0430"},                                 // Дата
      {"TM", "\u0412\u0440\u0435\u043C\u044F"},                           // Время
      {"NPLAV", "\u2116 \u043F\u043B\u0430\u0432\u043A\u0438"},           // № плавки
      {"NPROB", "\u2116 \u043F\u0440\u043E\u0431\u044B"},                 // № пробы
      {"C", "C"},
      {"MN", "Mn"},
      {"SI", "Si"},
      {"S", "S"},
      {"P", "P"},
      {"CR", "Cr"},
      {"NI", "Ni"},
      {"CU", "Cu"},
      {"TI", "Ti"},
      {"AL", "Al"},
      {"ALSOL", "AlSol"},
      {"AS_", "As"},
      {"N", "N"},
      {"W", "W"},
      {"MO", "Mo"},
      {"V", "V"},
      {"CA", "Ca"},
      {"NB", "Nb"},
      {"B", "B"},
      {"CO", "Co"},
      {"MGO", "MgO"},
      {"CAO", "CaO"},
      {"SIO2", "SiO2"},
      {"FE", "Fe"},
      {"FEOK", "FeO"},
      {"P2O5", "P2O5"},
      {"AL2O3", "Al2O3"},
      {"MNO", "MnO"},
      {"OCH1", "\u041E\u0441\u043D."},  // Осн.
      {"SN", "Sn"},
      {"PB", "Pb"},
      {"ZN", "Zn"},
  };
  // Guards the table's size, which the header gives as 37; adding or removing a pair must change
  // both.
  static_assert(std::size(captions) == 37);
  TCaptions table;
  // Should a column name appear twice, the later pair's caption wins.
  for (const auto& [column, caption] : captions) table[column] = caption;
  return table;
}

void TJsonHim::ApplySelection(const Selection& select) { ApplyHimSelection(*Query, select); }

void TJsonHim::FillData() {
  TJSONArray array;
  Query->First();
  const std::vector<std::string>& keys = FieldKeys();
  const int count = static_cast<int>(keys.size());
  // Cleared at the start of each row, so no pair from an earlier row carries over.
  TJSONObject object;  // one buffer for every row's pairs
  try {
    // A result with no rows gives an empty array, and SetData still installs it over the previous
    // one.
    for (; !Query->Eof(); Query->Next()) {
      object.Clear();
      for (int i = 0; i < count; ++i) {
        // Fields are read by position, in the same order FieldKeys built the keys in.
        object.AddPair(keys[static_cast<std::size_t>(i)], Query->Fields(i).AsString());
      }
      array.AddElement(object);
    }
  } catch (...) {
    Query->Close();  // a forward read left unfinished would hold the files until the next refresh
    throw;
  }
  SetData(std::move(array));
}

// Compares the field count and then each name in order. Example: the same five columns as the last
// build return keys_ untouched, while one renamed column rebuilds every key.
const std::vector<std::string>& TJsonHim::FieldKeys() {
  const auto count = static_cast<std::size_t>(Query->FieldCount());
  bool same = count == keyNames_.size();
  for (std::size_t i = 0; same && i < count; ++i) {
    same = Query->Fields(static_cast<int>(i)).FieldName() == keyNames_[i];
  }
  if (same) return keys_;
  keyNames_.clear();
  keys_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = Query->Fields(static_cast<int>(i)).FieldName();
    auto caption = Params.find(name);
    keyNames_.push_back(name);
    // Lookup is exact: a column "XYZ" has no caption and keeps "XYZ" as its key, and "mn" does not
    // match "MN".
    keys_.push_back(caption != Params.end() ? caption->second : name);
  }
  return keys_;
}
