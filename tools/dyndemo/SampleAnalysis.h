#pragma once
// The analysis of one sample: the 32 analysis columns of probs in table order, NULL where the
// laboratory did not determine a value.

#include <array>
#include <optional>
#include <string>

#include "DemoRandom.h"

inline constexpr std::size_t kAnalysisColumns = 32;
using Analysis = std::array<std::optional<double>, kAnalysisColumns>;

enum class SampleKind { HotMetal, ConverterSteel, ConverterSlag, LadleSteel, LadleSlag };

// The analysis column names of probs, in table order.
const std::array<const char*, kAnalysisColumns>& AnalysisColumnNames();
// A realistic analysis of a sample of the given kind. A metal sample's carbon is the one given;
// a slag's components (oxides, sulphur and the iron beyond that of FeO, reported or not) add
// up to less than 100 %, and its total Fe is the Fe of its FeO and more.
Analysis MakeAnalysis(SampleKind kind, double carbon, DemoRandom& random);
