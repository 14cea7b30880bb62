#pragma once
// The SQL texts that the data module stores with its three queries, one entry per line, blanks
// exactly as stored, and the chemistry query's selection lines: a "him" request's selection
// (HimSelection.h) puts one of a few fixed texts into lines HimSelectionLine and HimTypeLine of
// qHim and binds its values, so the query's text takes one of a few shapes, each prepared once;
// no other line ever changes.

#include <cstddef>
#include <string>
#include <vector>

class TOraQuery;
struct HimSelection;

// qTovrel: the converter units' current operation (30 lines).
const std::vector<std::string>& TovrelSql();
// qDynMnlz: the casting units' process messages (38 lines).
const std::vector<std::string>& DynMnlzSql();
// qHim: the laboratory's sample analyses (42 lines).
const std::vector<std::string>& HimSql();

// Positions of qHim's two selection lines (counted from 0): the samples' selection (the day
// window as stored, or the heat-number filter) and the sample-type filter (empty as stored).
inline constexpr std::size_t HimSelectionLine = 4;
inline constexpr std::size_t HimTypeLine = 5;

// The day window of HimSelectionLine: the day `days` days before today, both midnights
// excluded. The stored line is this text and one blank; a selection writes it without.
inline constexpr const char* HimDayLine =
    "where data>trunc(sysdate)- :days and data< trunc(sysdate)- :days+1";
// The heat-number filter of HimSelectionLine: the heat bound as the number npl.
inline constexpr const char* HimHeatLine = "where nplav=:npl";
// The sample-type filter of HimTypeLine: the type bound as text (to_char marks a text bind, so
// it is compared as text, never converted to a number); empty when every type is selected.
inline constexpr const char* HimTypeFilterLine = "and lower(tipproby)=to_char(:type)";

// Gives qHim its stored SQL and its declared parameters days, rowStart and rowEnd, each an
// integer without a value, and makes it read forward only (TOraQuery::UniDirectional).
void LoadHimQuery(TOraQuery& query);

// Writes a selection into qHim (or a query with its text): lines HimSelectionLine and
// HimTypeLine first, then every value the selection's lines name: rowStart and rowEnd, days in
// day mode, npl in heat-number mode, type unless every type is selected. Each value is bound,
// none is written into the text. Lines that already hold their text are left alone, so
// consecutive selections of one shape leave the text, and its prepared statement, as they are.
// REQUIRES: the caller has the query to itself (the converter's turn).
void ApplyHimSelection(TOraQuery& query, const HimSelection& selection);
