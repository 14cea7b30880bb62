#pragma once
// The SQL texts that the data module stores with its three queries, one entry per line, blanks
// exactly as stored. The chemistry request rewrites lines HimSelectionLine and HimTypeLine of
// qHim by position before each refresh; no other line ever changes.

#include <cstddef>
#include <string>
#include <vector>

class TOraQuery;

// qTovrel: the converter units' current operation (30 lines).
const std::vector<std::string>& TovrelSql();
// qDynMnlz: the casting units' process messages (38 lines).
const std::vector<std::string>& DynMnlzSql();
// qHim: the laboratory's sample analyses (42 lines).
const std::vector<std::string>& HimSql();

// Positions of qHim's two rewritten lines (counted from 0): the samples' selection (the day
// window as stored, or a heat-number filter) and the sample-type filter (empty as stored).
inline constexpr std::size_t HimSelectionLine = 4;
inline constexpr std::size_t HimTypeLine = 5;

// The day window of HimSelectionLine: the day `days` days before today, both midnights
// excluded. The stored line is this text and one blank.
inline constexpr const char* HimDayLine =
    "where data>trunc(sysdate)- :days and data< trunc(sysdate)- :days+1";

// Gives qHim its stored SQL and its declared parameters days, rowStart and rowEnd, each an
// integer without a value.
void LoadHimQuery(TOraQuery& query);
