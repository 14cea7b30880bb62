#include "SampleAnalysis.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "DemoRandom.h"
#include "HeatSamples.h"
#include "SteelGrades.h"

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

// What the charge (hot metal and scrap) brings into the steel and neither the blow nor the ladle
// removes: scrap residuals above all. Drawn once per heat; a trace absent from a heat's analysis
// is absent from every sample of it.
const std::vector<Range> kChargeResiduals = {
    {CR, 0.01, 0.3, 3},          {NI, 0.01, 0.2, 3},         {CU, 0.02, 0.25, 3},
    {AS_, 0.001, 0.01, 4},       {MO, 0.002, 0.05, 4},       {SN, 0.001, 0.015, 4},
    {W, 0.001, 0.01, 4, 0.3},    {CO, 0.002, 0.015, 4, 0.3}, {PB, 0.0005, 0.005, 4, 0.5},
    {ZN, 0.0005, 0.005, 4, 0.5},
};

// Elements the blow oxidises and only ladle additions bring back: at turndown a trace.
const std::vector<Range> kConverterTraces = {
    {TI, 0.0005, 0.002, 4, 0.6}, {V, 0.001, 0.003, 4},         {NB, 0.0005, 0.002, 4, 0.4},
    {B, 0.0001, 0.0003, 4, 0.3}, {CA, 0.0001, 0.0003, 4, 0.5},
};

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

// Converter slag; its FeO follows the turndown carbon (ConverterSlagFeO) and is not drawn here.
const SlagRanges kConverterSlag = {
    .reported = {{MGO, 6.0, 9.0, 2},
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

double InBand(const Band& band, DemoRandom& random, int decimals) {
  return random.Real(band.low, band.high, decimals);
}

// Iron oxide of converter slag against the steel's carbon at turndown: oxygen in the bath, and
// so in the slag, rises as carbon falls (a 0.04 % C turndown leaves about 25 % FeO).
double ConverterSlagFeO(double turndownCarbon, DemoRandom& random) {
  const double feo = (0.6 / std::max(turndownCarbon, 0.01) + 9.0) * random.Real(0.93, 1.07, 3);
  return Round(std::clamp(feo, 9.0, 25.0), 2);
}

// A heat's chemistry, drawn from its seed in a fixed order, so every sample of the heat sees
// the same values.
struct HeatChemistry {
  Analysis residuals{};  // the charge's residuals and traces, as the steel carries them
  Analysis traces{};     // Ti, V, Nb, B, Ca at turndown
  Analysis ladle{};      // Mn, Si, Al after ladle additions
  Analysis alloyed{};    // the grade's microalloying and calcium, NULL where it has none
  double turndownMn = 0;
  double turndownSi = 0;
  double turndownAl = 0;
  double turndownS = 0;
  double turndownP = 0;
  double turndownN = 0;
  double lateBlowMn = 0;    // factor on turndownMn for a sample late in the blow
  double reblowMn = 0;      // factor on turndownMn after a reblow
  double desulphurise = 0;  // factor on sulphur per ladle sample: the slag takes it up
  double nitrogenPickup = 0;
  double phosphorusReversion = 0;
};

HeatChemistry DrawHeatChemistry(const SteelGrade& grade, std::uint64_t seed) {
  DemoRandom random(seed);
  HeatChemistry heat;
  AddRanges(heat.residuals, kChargeResiduals, random);
  AddRanges(heat.traces, kConverterTraces, random);
  heat.turndownMn = random.Real(0.08, 0.20, 3);
  heat.turndownSi = random.Real(0.002, 0.01, 3);
  heat.turndownAl = random.Real(0.001, 0.004, 4);
  heat.turndownS = random.Real(0.006, 0.025, 4);
  heat.turndownP = random.Real(0.006, 0.020, 4);
  heat.turndownN = random.Real(0.002, 0.004, 4);
  heat.lateBlowMn = random.Real(1.1, 1.3, 3);
  heat.reblowMn = random.Real(0.7, 0.9, 3);
  heat.desulphurise = random.Real(0.6, 0.9, 3);
  heat.nitrogenPickup = random.Real(0.0005, 0.002, 4);
  heat.phosphorusReversion = random.Real(0.0, 0.002, 4);
  heat.ladle[MN] = InBand(grade.manganese, random, 3);
  heat.ladle[SI] = InBand(grade.silicon, random, 3);
  heat.ladle[AL] = InBand(grade.aluminium, random, 4);
  const std::pair<Column, const Band*> alloys[] = {{TI, &grade.titanium},
                                                   {V, &grade.vanadium},
                                                   {NB, &grade.niobium},
                                                   {B, &grade.boron},
                                                   {CA, &grade.calcium}};
  for (const auto& [column, band] : alloys) {
    if (band->high > 0) heat.alloyed[column] = InBand(*band, random, 4);
  }
  return heat;
}

// A value as one analysis reports it: within +-2 % of the true one, at the given decimals.
double Measured(double value, int decimals, DemoRandom& random) {
  return Round(value * random.Real(0.98, 1.02, 4), decimals);
}

// Residuals and traces of a steel sample, with their analytical scatter.
void AddMeasured(Analysis& analysis, const Analysis& values, DemoRandom& random) {
  for (const auto& range : kChargeResiduals) {
    if (values[range.column]) {
      analysis[range.column] = Measured(*values[range.column], range.decimals, random);
    }
  }
}

Analysis ConverterSteelAnalysis(const LabSample& sample, const HeatChemistry& heat,
                                DemoRandom& random) {
  Analysis analysis{};
  analysis[C] = sample.carbon;
  double mn = heat.turndownMn;
  if (sample.stage == kLateBlow) mn *= heat.lateBlowMn;
  if (sample.stage == kAfterReblow) mn *= heat.reblowMn;
  analysis[MN] = Measured(mn, 2, random);
  analysis[SI] = Measured(heat.turndownSi, 3, random);
  analysis[AL] = Measured(heat.turndownAl, 4, random);
  analysis[S] = Measured(heat.turndownS, 4, random);
  analysis[P] = Measured(heat.turndownP, 4, random);
  analysis[N] = Measured(heat.turndownN, 4, random);
  AddMeasured(analysis, heat.residuals, random);
  for (const auto& range : kConverterTraces) analysis[range.column] = heat.traces[range.column];
  analysis[ALSOL] = Round(*analysis[AL] * random.Real(0.8, 0.95, 3), 4);
  return analysis;
}

Analysis LadleSteelAnalysis(const LabSample& sample, const HeatChemistry& heat,
                            DemoRandom& random) {
  Analysis analysis{};
  analysis[C] = sample.carbon;
  analysis[MN] = Measured(*heat.ladle[MN], 2, random);
  analysis[SI] = Measured(*heat.ladle[SI], 3, random);
  analysis[AL] = Measured(*heat.ladle[AL], 4, random);
  const double sulphur = heat.turndownS * std::pow(heat.desulphurise, sample.stage + 1);
  analysis[S] = Measured(std::max(0.001, sulphur), 4, random);
  analysis[P] = Measured(heat.turndownP + heat.phosphorusReversion, 4, random);
  analysis[N] = Measured(heat.turndownN + heat.nitrogenPickup, 4, random);
  AddMeasured(analysis, heat.residuals, random);
  for (const auto& range : kConverterTraces) {
    const auto& alloy = heat.alloyed[range.column];
    analysis[range.column] = alloy ? Measured(*alloy, 4, random) : heat.traces[range.column];
  }
  analysis[ALSOL] = Round(*analysis[AL] * random.Real(0.8, 0.95, 3), 4);
  return analysis;
}

Analysis HotMetalAnalysis(const LabSample& sample, DemoRandom& random) {
  Analysis analysis{};
  analysis[C] = sample.carbon;
  AddRanges(analysis, kHotMetal, random);
  return analysis;
}

Analysis SlagAnalysis(const SlagRanges& slag, std::optional<double> feo, DemoRandom& random) {
  Analysis analysis{};
  double others = 0;
  if (feo) {
    analysis[FEOK] = *feo;
    others += *feo;
  }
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

// The seed of one sample's own scatter: the heat's seed and the sample's number.
std::uint64_t SampleSeed(const LabSample& sample) {
  return sample.chemistry ^ (0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(sample.number));
}

}  // namespace

const std::array<const char*, kAnalysisColumns>& AnalysisColumnNames() {
  static const std::array<const char*, kAnalysisColumns> names = {
      "C",    "MN", "SI",   "S",    "P",     "CR",  "NI",   "CU", "TI", "AL",  "ALSOL",
      "AS_",  "N",  "W",    "MO",   "V",     "CA",  "NB",   "B",  "CO", "MGO", "CAO",
      "SIO2", "FE", "FEOK", "P2O5", "AL2O3", "MNO", "OCH1", "SN", "PB", "ZN"};
  return names;
}

Analysis AnalyseSample(const LabSample& sample) {
  DemoRandom random(SampleSeed(sample));
  switch (sample.kind) {
    case SampleKind::HotMetal:
      return HotMetalAnalysis(sample, random);
    case SampleKind::ConverterSlag:
      return SlagAnalysis(kConverterSlag, ConverterSlagFeO(sample.carbon, random), random);
    case SampleKind::LadleSlag:
      return SlagAnalysis(kLadleSlag, std::nullopt, random);
    case SampleKind::ConverterSteel:
    case SampleKind::LadleSteel:
      break;
  }
  const HeatChemistry heat = DrawHeatChemistry(SteelGrades()[sample.grade], sample.chemistry);
  return sample.kind == SampleKind::LadleSteel ? LadleSteelAnalysis(sample, heat, random)
                                               : ConverterSteelAnalysis(sample, heat, random);
}
