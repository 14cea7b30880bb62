#include "ProductionPlan.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The shop runs this long before the first day, so every caster has cast and the casters are in
// their series when it begins.
constexpr double kWarmUp = Minutes(24 * 60);
// Fewer samples than the shop gives on any day: sizes the plan for a count of samples.
constexpr double kFewestSamplesPerDay = 380;
// Heat counters run from 1000 to 99999 per converter.
constexpr long long kFirstCounter = 1000;
constexpr long long kLastCounter = 99999;

// Seconds from the moment of generation back to the midnight that begins the first of `days`
// days, today being the last.
double FirstMidnight(double now, int days) {
  const double todayMidnight = std::floor(now - 0.5) + 0.5;
  return (todayMidnight - (days - 1) - now) * 86400.0;
}

// Numbers a converter's heats in order, the newest with a counter a few heats from the end.
void NumberHeats(std::vector<Heat>& heats, int converter, DemoRandom& random) {
  constexpr long long span = kLastCounter - kFirstCounter + 1;
  const auto count = static_cast<long long>(heats.size());
  const long long newest =
      count <= span ? random.Int(kFirstCounter + count - 1, kLastCounter) : kLastCounter;
  for (long long i = 0; i < count; ++i) {
    long long counter = newest - (count - 1 - i);
    while (counter < kFirstCounter) counter += span;
    heats[static_cast<std::size_t>(i)].number = converter * 100000LL + counter;
  }
}

ProductionPlan PlanDays(const DemoOptions& options, int days, DemoRandom& random) {
  ProductionPlan plan;
  const double firstMidnight = FirstMidnight(options.now, days);
  const double from = firstMidnight - kWarmUp;
  for (int converter = 1; converter <= kConverters; ++converter) {
    ConverterRun run =
        RunConverter(converter, from + Minutes(random.Real(0, 50, 2)), kPlanHorizon, random);
    NumberHeats(run.heats, converter, random);
    run.now.heat += plan.heats.size();
    for (auto& phase : run.phases) phase.heat += plan.heats.size();
    plan.converters[converter - 1] = run.now;
    plan.phases[converter - 1] = std::move(run.phases);
    plan.heats.insert(plan.heats.end(), run.heats.begin(), run.heats.end());
  }
  ScheduleLadlesAndCasters(plan.heats, random);
  plan.casters = CastersAt(plan.heats, 0);

  std::vector<bool> shown(plan.heats.size(), false);
  for (const auto& converter : plan.converters) shown[converter.heat] = true;
  for (const auto& caster : plan.casters) {
    if (caster.heat >= 0) shown[static_cast<std::size_t>(caster.heat)] = true;
  }
  for (std::size_t i = 0; i < plan.heats.size(); ++i) {
    const std::size_t first = plan.samples.size();
    PlanHeatSamples(plan.heats[i], random, plan.samples);
    if (!shown[i] && plan.samples[first].time < firstMidnight) plan.samples.resize(first);
  }
  const auto byTime = [](const LabSample& a, const LabSample& b) { return a.time < b.time; };
  std::stable_sort(plan.samples.begin(), plan.samples.end(), byTime);
  const auto later = std::upper_bound(
      plan.samples.begin(), plan.samples.end(), 0.0,
      [](double moment, const LabSample& sample) { return moment < std::round(sample.time); });
  plan.laterSamples.assign(later, plan.samples.end());
  plan.samples.erase(later, plan.samples.end());
  return plan;
}

}  // namespace

ProductionPlan PlanProduction(const DemoOptions& options, DemoRandom& random) {
  if (!options.samples) return PlanDays(options, options.days, random);
  const long long wanted = *options.samples;
  int days = static_cast<int>(std::ceil(static_cast<double>(wanted) / kFewestSamplesPerDay)) + 1;
  ProductionPlan plan = PlanDays(options, days, random);
  while (static_cast<long long>(plan.samples.size()) < wanted) {
    days *= 2;
    plan = PlanDays(options, days, random);
  }
  plan.samples.erase(plan.samples.begin(),
                     plan.samples.end() - static_cast<std::ptrdiff_t>(wanted));
  return plan;
}
