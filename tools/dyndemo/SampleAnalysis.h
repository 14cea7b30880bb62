#pragma once
// The analysis of one sample: the 32 analysis columns of probs in table order, NULL where the
// laboratory did not determine a value.

#include <array>
#include <optional>
#include <string>

inline constexpr std::size_t kAnalysisColumns = 32;
using Analysis = std::array<std::optional<double>, kAnalysisColumns>;

enum class SampleKind { HotMetal, ConverterSteel, ConverterSlag, LadleSteel, LadleSlag };

// The analysis column names of probs, in table order.
const std::array<const char*, kAnalysisColumns>& AnalysisColumnNames();
struct LabSample;

// The laboratory's analysis of a sample; a function of the sample alone, so the generator and the
// live feed report the same values. A metal sample's carbon is the sample's. Within a heat the
// steel samples share the charge's residuals (Cu, Ni, Cr, Mo, Sn, As and the traces) within
// analytical scatter; the late-blow, turndown and reblow samples lose manganese in that order;
// ladle samples carry the grade's Mn, Si, Al and microalloying (Ti, V, Nb, B, Ca stay at traces
// in the converter) and less sulphur than the converter's, falling from one to the next. A
// converter slag is the more oxidised (FeO) the lower its turndown carbon. A slag's components
// (oxides, sulphur and the iron beyond that of FeO, reported or not) add up to less than 100 %,
// and its total Fe is the Fe of its FeO and more.
Analysis AnalyseSample(const LabSample& sample);
