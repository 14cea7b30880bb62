#pragma once
// The laboratory samples a heat gives on its way: hot metal before charging, steel and slag
// at the converter's turndown (and after a reblow), steel and slag during ladle treatment.

#include <cstdint>
#include <vector>

#include "DemoRandom.h"
#include "Heat.h"
#include "SampleAnalysis.h"

// The sample type as the laboratory writes it (TIPPROBY).
const char* SampleTypeName(SampleKind kind);

// Which converter steel sample a sample is (stage of a ConverterSteel sample).
enum ConverterStage : std::uint8_t { kLateBlow = 0, kTurndown = 1, kAfterReblow = 2 };

struct LabSample {
  double time = 0;        // seconds relative to the moment of generation
  double analysedAt = 0;  // when the laboratory reports the analysis, a few minutes later
  long long heat = 0;     // heat number
  // Seed of the heat's chemistry, the same for every sample of the heat: its charge, grade
  // additions and ladle treatment (see AnalyseSample).
  std::uint64_t chemistry = 0;
  // % C of a metal sample: it never rises from one converter sample of a heat to the next nor
  // from one ladle sample to the next. For converter slag, the turndown carbon.
  double carbon = 0;
  int number = 0;  // 1, 2, ... in time order within the heat
  SampleKind kind = SampleKind::HotMetal;
  std::uint8_t grade = 0;  // index into SteelGrades()
  // ConverterSteel: a ConverterStage; LadleSteel: 0, 1, 2 in time order; otherwise 0.
  std::uint8_t stage = 0;
};

// Appends every sample of the heat, the later ones after the moment 0 included, in time order.
void PlanHeatSamples(const Heat& heat, DemoRandom& random, std::vector<LabSample>& samples);
