#pragma once
// The laboratory's sample analyses: one object per result row, in arrival order, with one pair
// per field in result order. A field's key is its caption, found by its exact (case-sensitive)
// name, or the field's own name when the caption table has none.

#include <string>
#include <unordered_map>
#include <vector>

#include "data/TAggrJson.h"

class TJsonHim : public TAggrJson {
 public:
  using TCaptions = std::unordered_map<std::string, std::string>;

  // Reads DM.qHim on DM.DBHim; runs the query once (with its parameters still unset, so the
  // first array is empty).
  TJsonHim();
  // The same over a given session and query (both must outlive the converter).
  TJsonHim(TOraSession& session, TOraQuery& query);

  // The caption table: result column name -> caption (37 entries).
  static TCaptions MakeParams();

 protected:
  // Builds the array from the rows as the query reads them (qHim reads forward only, so no row
  // is kept beside the array). On a failure the query is closed, so an unfinished read lets go
  // of the files, and the previous array stays.
  void FillData() override;
  // Writes the selection into Query (ApplyHimSelection, StoredQueries.h).
  void ApplySelection(const Selection& select) override;

 private:
  // The key of every field of the current result, in result order; kept from the previous
  // build while the result's field names are the same. Called by FillData only (the base's
  // mutex held).
  const std::vector<std::string>& FieldKeys();

  const TCaptions Params;              // set before Create, read-only afterwards
  std::vector<std::string> keyNames_;  // the field names keys_ was made for
  std::vector<std::string> keys_;      // their keys
};
