#include "HeatSamples.h"

#include <algorithm>
#include <cmath>

namespace {

double Round3(double value) { return std::round(value * 1000.0) / 1000.0; }

// The carbon the heat's steel grade asks for at the end of the blow: mostly low-carbon steel,
// some medium carbon, a few grades blown to a higher carbon and caught there.
double AimCarbon(DemoRandom& random) {
  const double grade = random.Real(0, 1, 3);
  if (grade < 0.6) return random.Real(0.03, 0.08, 3);
  if (grade < 0.9) return random.Real(0.08, 0.25, 3);
  return random.Real(0.25, 0.5, 3);
}

// Ladle treatment: stirring and vacuum only lower carbon, a little.
double LadleCarbon(double previous, DemoRandom& random) {
  return std::max(0.02, Round3(previous * random.Real(0.93, 1.0, 3)));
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
  const auto add = [&](double time, SampleKind kind, double carbon) {
    samples.push_back({time, heat.number, 0, kind, carbon});
  };
  const double aim = AimCarbon(random);
  const bool reblown = heat.reblowSample != 0;
  const double turndown =
      reblown ? Round3(aim + random.Real(0.03, 0.1, 3)) : Round3(aim * random.Real(1.0, 1.15, 3));

  add(heat.chargeStart - Minutes(random.Real(10, 30, 2)), SampleKind::HotMetal,
      random.Real(4.2, 4.8, 2));
  if (random.Chance(0.4)) {  // sublance sample late in the blow
    const double late = random.Real(0.8, 0.9, 3);
    add(heat.blowStart + (heat.blowEnd - heat.blowStart) * late, SampleKind::ConverterSteel,
        Round3(turndown + random.Real(0.08, 0.2, 3)));
  }
  add(heat.turndownSample, SampleKind::ConverterSteel, turndown);
  add(heat.turndownSample + Minutes(random.Real(0.5, 2, 2)), SampleKind::ConverterSlag, 0);
  double carbon = turndown;
  if (reblown) {
    carbon = std::min(turndown, Round3(aim * random.Real(0.85, 1.0, 3)));
    add(heat.reblowSample, SampleKind::ConverterSteel, carbon);
  }
  const double ladle = heat.ladleEnd - heat.ladleStart;
  const auto ladleSamples = random.Int(1, 3);
  for (long long i = 0; i < ladleSamples; ++i) {
    const double slot = (static_cast<double>(i) + random.Real(0.2, 0.8, 3)) / ladleSamples;
    carbon = LadleCarbon(carbon, random);
    add(heat.ladleStart + ladle * slot, SampleKind::LadleSteel, carbon);
  }
  if (random.Chance(0.5)) {
    add(heat.ladleStart + ladle * random.Real(0.3, 0.9, 3), SampleKind::LadleSlag, 0);
  }
  std::stable_sort(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end(),
                   [](const LabSample& a, const LabSample& b) { return a.time < b.time; });
  for (std::size_t i = first; i < samples.size(); ++i) {
    samples[i].number = static_cast<int>(i - first + 1);
  }
}
