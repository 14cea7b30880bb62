#include "HeatSamples.h"

#include <algorithm>
#include <cmath>

#include "SteelGrades.h"

namespace {

double Round3(double value) { return std::round(value * 1000.0) / 1000.0; }

std::uint8_t PickGrade(DemoRandom& random) {
  const auto& grades = SteelGrades();
  double draw = random.Real(0, 1, 6);
  for (std::size_t i = 0; i + 1 < grades.size(); ++i) {
    if (draw < grades[i].share) return static_cast<std::uint8_t>(i);
    draw -= grades[i].share;
  }
  return static_cast<std::uint8_t>(grades.size() - 1);
}

double InBand(const Band& band, DemoRandom& random, int decimals) {
  return random.Real(band.low, band.high, decimals);
}

// Minutes the laboratory takes for an analysis: the express laboratory answers steel samples
// fastest, slag needs grinding and the spectrometer of the slag laboratory.
double AnalysisMinutes(SampleKind kind, DemoRandom& random) {
  switch (kind) {
    case SampleKind::ConverterSlag:
    case SampleKind::LadleSlag:
      return random.Real(5, 9, 2);
    case SampleKind::HotMetal:
      return random.Real(3, 6, 2);
    default:
      return random.Real(2.5, 5, 2);
  }
}

}  // namespace

const char* SampleTypeName(SampleKind kind) {
  switch (kind) {
    case SampleKind::HotMetal:
      return "Чугун";
    case SampleKind::ConverterSteel:
      return "Сталь";
    case SampleKind::ConverterSlag:
      return "Шлак";
    case SampleKind::LadleSteel:
      return "Ковш";
    case SampleKind::LadleSlag:
      return "Шлак ковша";
  }
  return "";
}

void PlanHeatSamples(const Heat& heat, DemoRandom& random, std::vector<LabSample>& samples) {
  const std::size_t first = samples.size();
  const std::uint8_t gradeIndex = PickGrade(random);
  const SteelGrade& grade = SteelGrades()[gradeIndex];
  const std::uint64_t chemistry = random.Bits();
  const auto add = [&](double time, SampleKind kind, double carbon, std::uint8_t stage) {
    LabSample sample;
    sample.time = time;
    sample.analysedAt = time + Minutes(AnalysisMinutes(kind, random));
    sample.heat = heat.number;
    sample.chemistry = chemistry;
    sample.carbon = carbon;
    sample.kind = kind;
    sample.grade = gradeIndex;
    sample.stage = stage;
    samples.push_back(sample);
  };
  // The blow ends at the grade's tapping carbon; a heat that needs a reblow turned down above it
  // (carbon or temperature off the aim) and the reblow brings it there.
  const double tapped = InBand(grade.tapCarbon, random, 3);
  const bool reblown = heat.reblowSample != 0;
  const double turndown = reblown ? Round3(tapped + random.Real(0.02, 0.08, 3)) : tapped;

  add(heat.chargeStart - Minutes(random.Real(10, 30, 2)), SampleKind::HotMetal,
      random.Real(4.2, 4.8, 2), 0);
  if (random.Chance(0.4)) {  // sublance sample late in the blow
    const double late = random.Real(0.8, 0.9, 3);
    add(heat.blowStart + (heat.blowEnd - heat.blowStart) * late, SampleKind::ConverterSteel,
        Round3(turndown + random.Real(0.08, 0.2, 3)), kLateBlow);
  }
  add(heat.turndownSample, SampleKind::ConverterSteel, turndown, kTurndown);
  add(heat.turndownSample + Minutes(random.Real(0.5, 2, 2)), SampleKind::ConverterSlag, turndown,
      0);
  if (reblown) add(heat.reblowSample, SampleKind::ConverterSteel, tapped, kAfterReblow);

  // Ladle: a recarburised grade has its carbon from tapping on; the others keep the tapped
  // carbon. Stirring then lowers it a little from sample to sample.
  double carbon = grade.Recarburised() ? InBand(grade.ladleCarbon, random, 3) : tapped;
  const double ladle = heat.ladleEnd - heat.ladleStart;
  const auto ladleSamples = random.Int(1, 3);
  for (long long i = 0; i < ladleSamples; ++i) {
    const double slot = (static_cast<double>(i) + random.Real(0.2, 0.8, 3)) / ladleSamples;
    carbon = std::max(0.02, Round3(carbon * random.Real(0.96, 1.0, 3)));
    add(heat.ladleStart + ladle * slot, SampleKind::LadleSteel, carbon,
        static_cast<std::uint8_t>(i));
  }
  if (random.Chance(0.5)) {
    add(heat.ladleStart + ladle * random.Real(0.3, 0.9, 3), SampleKind::LadleSlag, 0, 0);
  }
  std::stable_sort(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end(),
                   [](const LabSample& a, const LabSample& b) { return a.time < b.time; });
  // Two samples of a heat are taken at least half a minute apart, so their whole-second times
  // keep their order.
  for (std::size_t i = first + 1; i < samples.size(); ++i) {
    const double shift = samples[i - 1].time + 30 - samples[i].time;
    if (shift <= 0) continue;
    samples[i].time += shift;
    samples[i].analysedAt += shift;
  }
  for (std::size_t i = first; i < samples.size(); ++i) {
    samples[i].number = static_cast<int>(i - first + 1);
  }
}
