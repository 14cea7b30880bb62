#pragma once
// The texts of the chemistry query's lines that a "him" request's selection writes: the
// heat-number filter of HimSelectionLine (in day mode that line is HimDayLine) and the
// sample-type filter of HimTypeLine (see data/StoredQueries.h).

#include <string>

namespace him_selection {

// True when npl names a heat (npl div 100000, truncated toward zero, is 1, 2 or 3).
bool IsHeatNumber(int npl);
// The heat-number filter: "where nplav=" and npl in decimal.
std::string HeatLine(int npl);
// The sample-type filter for an already lower-cased type: empty for "all"; otherwise
// "and lower(tipproby)='<type>'" with every single quote of the type doubled, so the text can
// never end the literal early.
std::string TypeLine(const std::string& loweredType);

}  // namespace him_selection
