#pragma once
// The SQL lines of the chemistry query that a "him" request's selection writes (lines 4 and 5
// of the stored text, counted from 0).

#include <cstddef>
#include <string>

namespace him_selection {

constexpr std::size_t kFilterLine = 4;  // heat-number filter or day window
constexpr std::size_t kTypeLine = 5;    // sample-type filter or nothing

// The day window: the day `days` days before today, both midnights excluded.
inline constexpr const char* kDayLine =
    "where data>trunc(sysdate)- :days and data< trunc(sysdate)- :days+1";

// True when npl names a heat (npl div 100000, truncated toward zero, is 1, 2 or 3).
bool IsHeatNumber(int npl);
// The heat-number filter: "where nplav=" and npl in decimal.
std::string HeatLine(int npl);
// The sample-type filter for an already lower-cased type: empty for "all"; otherwise
// "and lower(tipproby)='<type>'" with every single quote of the type doubled, so the text can
// never end the literal early.
std::string TypeLine(const std::string& loweredType);

}  // namespace him_selection
