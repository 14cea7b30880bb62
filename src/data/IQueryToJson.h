#pragma once
// The converter interface: what the request handlers ask of a query-to-JSON converter.

#include <memory>

#include "data/HimSelection.h"
#include "platform/json/TJSON.h"

class IQueryToJson {
 public:
  // What a request selects of the converter's rows, applied to the converter's query before a
  // refresh. Only the chemistry converter takes one.
  using Selection = HimSelection;

  virtual ~IQueryToJson() = default;
  // Runs the query again and rebuilds the array. Every failure (connect, close, open, build)
  // passes to the caller with the database layer's message; the previous array stays.
  virtual void RefreshData() = 0;
  // Refreshes, then returns the new array: an immutable snapshot that stays valid for as long
  // as the caller holds it, whatever later refreshes do.
  virtual std::shared_ptr<const TJSONArray> GetData() = 0;
  // The same with select applied to the converter's query first, in the same turn: no other
  // selection or refresh of this converter runs between the selection and the refresh, so the
  // array is built from the query as the selection left it. When the selection cannot be
  // applied (a converter that takes none raises EDatabaseError), the failure passes to the
  // caller and nothing is refreshed.
  virtual std::shared_ptr<const TJSONArray> GetData(const Selection& select) = 0;
};

// The converter behind a data module field, or an EDatabaseError naming the field when it is
// empty (its construction failed at start-up).
IQueryToJson& RequireConverter(const std::shared_ptr<IQueryToJson>& field, const char* name);
