#pragma once
// The laboratory samples a heat gives on its way: hot metal before charging, steel and slag
// at the converter's turndown (and after a reblow), steel and slag during ladle treatment.

#include <vector>

#include "DemoRandom.h"
#include "Heat.h"
#include "SampleAnalysis.h"

// The sample type as the laboratory writes it (TIPPROBY).
const char* SampleTypeName(SampleKind kind);

struct LabSample {
  double time = 0;     // seconds relative to the moment of generation
  long long heat = 0;  // heat number
  int number = 0;      // 1, 2, ... in time order within the heat
  SampleKind kind = SampleKind::HotMetal;
  double carbon = 0;  // % C of a metal sample; it never rises from one to the next of a heat
};

// Appends every sample of the heat, the later ones after the moment 0 included, in time order.
void PlanHeatSamples(const Heat& heat, DemoRandom& random, std::vector<LabSample>& samples);
