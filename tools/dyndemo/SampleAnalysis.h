#pragma once
// The analysis of one sample: the 32 analysis columns of probs in table order, NULL where the
// laboratory did not determine a value.

#include <array>
#include <optional>
#include <string>

#include "DemoRandom.h"

inline constexpr std::size_t kAnalysisColumns = 32;
using Analysis = std::array<std::optional<double>, kAnalysisColumns>;

enum class SampleKind { HotMetal, Steel, Slag, LadleSlag };

// The analysis column names of probs, in table order.
const std::array<const char*, kAnalysisColumns>& AnalysisColumnNames();
// A realistic analysis of a sample of the given kind.
Analysis MakeAnalysis(SampleKind kind, DemoRandom& random);
