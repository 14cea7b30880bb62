#pragma once
// What a "him" request selects of the laboratory's samples: a heat number or a day, a sample
// type, and a range of row numbers counted from the newest sample. The service makes it from
// the request's parameters; the chemistry converter applies it to its query (StoredQueries.h
// holds the SQL lines it chooses between) and binds every value, so no request text ever
// becomes part of the SQL text.
//
// A plain value: copyable, no shared state.

#include <cstdint>
#include <optional>
#include <string>

struct HimSelection {
  // True when npl names a heat: npl div 100000, truncated toward zero, is 1, 2 or 3 (npl from
  // 100000 to 399999). Every other npl, 0 and negative ones included, selects a day.
  static bool IsHeatNumber(std::int32_t npl);

  // The selection of a request: heat-number mode when npl names a heat (days is then ignored),
  // otherwise day mode with days. type is compared as given: lower-case it first.
  static HimSelection Of(std::int32_t npl, std::string days, std::string loweredType,
                         std::string rowStart, std::string rowEnd);

  // Heat-number mode: the samples of this heat, whatever their day. Empty in day mode.
  std::optional<std::int32_t> heat;
  // Day mode: the day `days` days before today, as the request sent it (the database reads
  // it as a number; empty text is no value and selects nothing).
  std::string days;
  // The sample type in lower case; "all" selects every type, any other text (the empty text
  // too) the samples whose lower-cased type equals it.
  std::string type;
  // The first and last row number taken, both inclusive, as the request sent them.
  std::string rowStart;
  std::string rowEnd;

  bool SelectsEveryType() const { return type == "all"; }
};
