#include "SampleAnalysis.h"

#include <cmath>
#include <vector>

namespace {

enum Column : std::size_t {
  C,
  MN,
  SI,
  S,
  P,
  CR,
  NI,
  CU,
  TI,
  AL,
  ALSOL,
  AS_,
  N,
  W,
  MO,
  V,
  CA,
  NB,
  B,
  CO,
  MGO,
  CAO,
  SIO2,
  FE,
  FEOK,
  P2O5,
  AL2O3,
  MNO,
  OCH1,
  SN,
  PB,
  ZN
};

// One analysed value: its range, decimals and how often the laboratory determines it.
struct Range {
  Column column;
  double low;
  double high;
  int decimals;
  double presence = 1.0;
};

const std::vector<Range> kSteel = {
    {C, 0.02, 0.8, 3},           {MN, 0.1, 1.5, 2},         {SI, 0.01, 0.6, 3},
    {S, 0.002, 0.03, 4},         {P, 0.005, 0.03, 4},       {CR, 0.01, 0.3, 3},
    {NI, 0.01, 0.2, 3},          {CU, 0.02, 0.25, 3},       {TI, 0.001, 0.03, 4, 0.6},
    {AL, 0.002, 0.06, 4},        {AS_, 0.001, 0.01, 4},     {N, 0.003, 0.009, 4},
    {W, 0.001, 0.01, 4, 0.3},    {MO, 0.002, 0.05, 4},      {V, 0.001, 0.08, 4},
    {CA, 0.0005, 0.004, 4, 0.5}, {NB, 0.001, 0.04, 4, 0.4}, {B, 0.0001, 0.003, 4, 0.3},
    {CO, 0.002, 0.015, 4, 0.3},  {SN, 0.001, 0.015, 4},     {PB, 0.0005, 0.005, 4, 0.5},
    {ZN, 0.0005, 0.005, 4, 0.5},
};

const std::vector<Range> kHotMetal = {
    {C, 4.2, 4.8, 2},     {MN, 0.15, 0.5, 2},   {SI, 0.3, 1.0, 2},
    {S, 0.005, 0.04, 4},  {P, 0.06, 0.12, 3},   {CR, 0.01, 0.05, 3},
    {NI, 0.005, 0.03, 3}, {CU, 0.005, 0.03, 3}, {TI, 0.02, 0.1, 3},
};

const std::vector<Range> kSlag = {
    {CAO, 38.0, 55.0, 2}, {FEOK, 10.0, 28.0, 2}, {MGO, 5.0, 12.0, 2}, {AL2O3, 1.0, 5.0, 2},
    {MNO, 2.0, 8.0, 2},   {P2O5, 0.5, 2.5, 2},   {FE, 8.0, 22.0, 2},  {S, 0.05, 0.2, 3, 0.7},
};

const std::vector<Range> kLadleSlag = {
    {CAO, 45.0, 58.0, 2}, {FEOK, 0.5, 3.0, 2},  {MGO, 6.0, 10.0, 2}, {AL2O3, 15.0, 30.0, 2},
    {MNO, 0.2, 1.5, 2},   {P2O5, 0.01, 0.3, 3}, {FE, 0.5, 2.5, 2},   {S, 0.2, 0.8, 3, 0.7},
};

const std::vector<Range>& RangesOf(SampleKind kind) {
  switch (kind) {
    case SampleKind::HotMetal:
      return kHotMetal;
    case SampleKind::Steel:
      return kSteel;
    case SampleKind::Slag:
      return kSlag;
    case SampleKind::LadleSlag:
      return kLadleSlag;
  }
  return kSteel;
}

double Round(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// Soluble aluminium is part of the total.
void AddSolubleAluminium(Analysis& analysis, DemoRandom& random) {
  if (analysis[AL]) analysis[ALSOL] = Round(*analysis[AL] * random.Real(0.8, 0.95, 3), 4);
}

// Basicity CaO/SiO2 chosen first; silica follows from it so the three agree.
void AddBasicity(Analysis& analysis, DemoRandom& random) {
  const double basicity = random.Real(1.5, 3.5, 2);
  analysis[OCH1] = basicity;
  analysis[SIO2] = Round(*analysis[CAO] / basicity, 2);
}

}  // namespace

const std::array<const char*, kAnalysisColumns>& AnalysisColumnNames() {
  static const std::array<const char*, kAnalysisColumns> names = {
      "C",    "MN", "SI",   "S",    "P",     "CR",  "NI",   "CU", "TI", "AL",  "ALSOL",
      "AS_",  "N",  "W",    "MO",   "V",     "CA",  "NB",   "B",  "CO", "MGO", "CAO",
      "SIO2", "FE", "FEOK", "P2O5", "AL2O3", "MNO", "OCH1", "SN", "PB", "ZN"};
  return names;
}

Analysis MakeAnalysis(SampleKind kind, DemoRandom& random) {
  Analysis analysis{};
  for (const auto& range : RangesOf(kind)) {
    if (range.presence < 1.0 && !random.Chance(range.presence)) continue;
    analysis[range.column] = random.Real(range.low, range.high, range.decimals);
  }
  if (kind == SampleKind::Steel) AddSolubleAluminium(analysis, random);
  if (kind == SampleKind::Slag || kind == SampleKind::LadleSlag) AddBasicity(analysis, random);
  return analysis;
}
