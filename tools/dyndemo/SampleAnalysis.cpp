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

// Elements of steel that neither the blow nor the ladle treatment changes much.
const std::vector<Range> kSteelResiduals = {
    {S, 0.002, 0.03, 4},       {P, 0.005, 0.03, 4},         {CR, 0.01, 0.3, 3},
    {NI, 0.01, 0.2, 3},        {CU, 0.02, 0.25, 3},         {TI, 0.001, 0.03, 4, 0.6},
    {AS_, 0.001, 0.01, 4},     {N, 0.003, 0.009, 4},        {W, 0.001, 0.01, 4, 0.3},
    {MO, 0.002, 0.05, 4},      {V, 0.001, 0.08, 4},         {CA, 0.0005, 0.004, 4, 0.5},
    {NB, 0.001, 0.04, 4, 0.4}, {B, 0.0001, 0.003, 4, 0.3},  {CO, 0.002, 0.015, 4, 0.3},
    {SN, 0.001, 0.015, 4},     {PB, 0.0005, 0.005, 4, 0.5}, {ZN, 0.0005, 0.005, 4, 0.5},
};

// At turndown the blow has burnt silicon and most manganese; nothing is deoxidised yet.
const std::vector<Range> kConverterSteel = {
    {MN, 0.1, 0.3, 2}, {SI, 0.002, 0.02, 3}, {AL, 0.001, 0.005, 4}};

// In the ladle the ferroalloys and aluminium are in.
const std::vector<Range> kLadleSteel = {{MN, 0.3, 1.5, 2}, {SI, 0.01, 0.6, 3}, {AL, 0.02, 0.06, 4}};

const std::vector<Range> kHotMetal = {
    {MN, 0.15, 0.5, 2},  {SI, 0.3, 1.0, 2},    {S, 0.005, 0.04, 4},  {P, 0.06, 0.12, 3},
    {CR, 0.01, 0.05, 3}, {NI, 0.005, 0.03, 3}, {CU, 0.005, 0.03, 3}, {TI, 0.02, 0.1, 3},
};

struct Interval {
  double low;
  double high;
};

// A slag's make-up. Lime and silica fill what the other components leave of the total, in the
// ratio of the basicity; Fe2O3 and metal droplets are not reported but hold iron and weight.
struct SlagRanges {
  std::vector<Range> reported;  // FeO, MgO, Al2O3, MnO, P2O5, S
  Interval fe2o3;               // % Fe2O3
  Interval metal;               // % metallic Fe in droplets
  Interval basicity;            // CaO / SiO2
  Interval total;               // % of the slag the reported and the hidden parts make
};

const SlagRanges kConverterSlag = {
    .reported = {{FEOK, 12.0, 25.0, 2},
                 {MGO, 6.0, 10.0, 2},
                 {AL2O3, 1.0, 4.0, 2},
                 {MNO, 2.0, 6.0, 2},
                 {P2O5, 0.5, 2.0, 2},
                 {S, 0.05, 0.2, 3, 0.7}},
    .fe2o3 = {1.0, 4.0},
    .metal = {0.0, 1.0},
    .basicity = {2.2, 3.5},
    .total = {96.0, 99.0},
};

const SlagRanges kLadleSlag = {
    .reported = {{FEOK, 0.5, 2.0, 2},
                 {MGO, 6.0, 10.0, 2},
                 {AL2O3, 15.0, 30.0, 2},
                 {MNO, 0.2, 1.0, 2},
                 {P2O5, 0.01, 0.1, 3},
                 {S, 0.2, 0.8, 3, 0.7}},
    .fe2o3 = {0.2, 1.0},
    .metal = {0.0, 0.5},
    .basicity = {2.0, 3.5},
    .total = {96.0, 99.0},
};

// Iron held in a mass of FeO and of Fe2O3: the molar masses of Fe and of the oxides.
constexpr double kFeInFeO = 55.845 / 71.844;
constexpr double kFeInFe2O3 = 2 * 55.845 / 159.688;

double Round(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

void AddRanges(Analysis& analysis, const std::vector<Range>& ranges, DemoRandom& random) {
  for (const auto& range : ranges) {
    if (range.presence < 1.0 && !random.Chance(range.presence)) continue;
    analysis[range.column] = random.Real(range.low, range.high, range.decimals);
  }
}

Analysis MetalAnalysis(SampleKind kind, double carbon, DemoRandom& random) {
  Analysis analysis{};
  analysis[C] = carbon;
  if (kind == SampleKind::HotMetal) {
    AddRanges(analysis, kHotMetal, random);
    return analysis;
  }
  AddRanges(analysis, kind == SampleKind::LadleSteel ? kLadleSteel : kConverterSteel, random);
  AddRanges(analysis, kSteelResiduals, random);
  // Soluble aluminium is part of the total.
  analysis[ALSOL] = Round(*analysis[AL] * random.Real(0.8, 0.95, 3), 4);
  return analysis;
}

Analysis SlagAnalysis(const SlagRanges& slag, DemoRandom& random) {
  Analysis analysis{};
  double others = 0;
  for (const Range& range : slag.reported) {
    if (range.presence < 1.0 && !random.Chance(range.presence)) continue;
    const double value = random.Real(range.low, range.high, range.decimals);
    analysis[range.column] = value;
    others += value;
  }
  const double fe2o3 = random.Real(slag.fe2o3.low, slag.fe2o3.high, 2);
  const double metal = random.Real(slag.metal.low, slag.metal.high, 2);
  others += fe2o3 + metal;
  const double basicity = random.Real(slag.basicity.low, slag.basicity.high, 2);
  const double limeAndSilica = random.Real(slag.total.low, slag.total.high, 2) - others;
  analysis[OCH1] = basicity;
  analysis[SIO2] = Round(limeAndSilica / (1 + basicity), 2);
  analysis[CAO] = Round(limeAndSilica * basicity / (1 + basicity), 2);
  analysis[FE] = Round(*analysis[FEOK] * kFeInFeO + fe2o3 * kFeInFe2O3 + metal, 2);
  return analysis;
}

}  // namespace

const std::array<const char*, kAnalysisColumns>& AnalysisColumnNames() {
  static const std::array<const char*, kAnalysisColumns> names = {
      "C",    "MN", "SI",   "S",    "P",     "CR",  "NI",   "CU", "TI", "AL",  "ALSOL",
      "AS_",  "N",  "W",    "MO",   "V",     "CA",  "NB",   "B",  "CO", "MGO", "CAO",
      "SIO2", "FE", "FEOK", "P2O5", "AL2O3", "MNO", "OCH1", "SN", "PB", "ZN"};
  return names;
}

Analysis MakeAnalysis(SampleKind kind, double carbon, DemoRandom& random) {
  switch (kind) {
    case SampleKind::ConverterSlag:
      return SlagAnalysis(kConverterSlag, random);
    case SampleKind::LadleSlag:
      return SlagAnalysis(kLadleSlag, random);
    default:
      return MetalAnalysis(kind, carbon, random);
  }
}
