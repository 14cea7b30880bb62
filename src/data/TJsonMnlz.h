#pragma once
// The casting units' process values: four objects, units 1 to 4 in order. Each holds "num_pl"
// (the unit's heat number on the result's first row), then, for every row whose message id has
// a caption, in row order, the caption with the unit's value on that row. Repeated ids give
// their caption once per row.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "data/TAggrJson.h"

class TJsonMnlz : public TAggrJson {
 public:
  using TCaptions = std::unordered_map<std::int32_t, std::string>;

  // Reads DM.qDynMnlz on DM.DBAsutp; runs the query once and builds the first array.
  TJsonMnlz();
  // The same over a given session and query (both must outlive the converter).
  TJsonMnlz(TOraSession& session, TOraQuery& query);

  // The caption table: message id -> caption (seven entries).
  static TCaptions MakeParams();

 protected:
  void FillData() override;

 private:
  TJSONObject BuildUnit(int unit) const;

  const TCaptions Params;  // set before Create, read-only afterwards
};
