/*
 * Plans converter cycles as runs of timed phases and answers what a converter is doing at a given
 * moment. PlanCycle lays one heat's operations end to end, records each phase's start and fills
 * the heat's key times. RunConverter chains cycles from a starting moment until one reaches a
 * given moment, and ConverterAt searches the resulting phases by start time.
 */
#include "ConverterSchedule.h"

#include <algorithm>

namespace {

// Converter operations of the catalogue (group 30).
enum Operation : int {
  kWaiting = 300,
  kChargingScrap = 301,
  kPouringHotMetal = 302,
  kBlowing = 303,
  kTurndown = 304,
  kTemperature = 305,
  kSampling = 306,
  kReblowing = 307,
  kTapping = 308,
  kSlagOff = 309,
  kGunning = 310,
};

// Appends the phases of one cycle beginning at `start` and fills the heat's converter times.
// A cycle lasts about 57 minutes on average, so a converter makes about 25 heats a day.
std::vector<ConverterPhase> PlanCycle(double start, Heat& heat, std::size_t index,
                                      DemoRandom& random) {
  std::vector<ConverterPhase> phases;
  double t = start;
  // add records a phase that begins at the running time t, advances t by a random duration and
  // returns that beginning, so each phase starts where the previous one ended.
  const auto add = [&](int operation, double lowMinutes, double highMinutes) {
    phases.push_back({operation, t, index});
    const double begin = t;
    t += Minutes(random.Real(lowMinutes, highMinutes, 2));
    return begin;
  };
  heat.chargeStart = add(kChargingScrap, 3, 5);
  add(kPouringHotMetal, 4, 6);
  heat.blowStart = add(kBlowing, 15, 20);
  heat.blowEnd = t;
  add(kTurndown, 1, 2);
  add(kTemperature, 1, 2);
  // The sample itself is taken 0.3 to 1 minute into its sampling phase.
  heat.turndownSample = add(kSampling, 2, 3) + Minutes(random.Real(0.3, 1.0, 2));
  // 0 marks a heat without a reblow.
  heat.reblowSample = 0;
  if (random.Chance(0.25)) {  // carbon or temperature off the aim: a short reblow
    add(kReblowing, 2, 4);
    heat.reblowSample = add(kSampling, 2, 3) + Minutes(random.Real(0.3, 1.0, 2));
  }
  add(kTapping, 5, 8);
  heat.tapEnd = t;
  add(kSlagOff, 3, 5);
  if (random.Chance(0.3)) add(kGunning, 8, 12);
  add(kWaiting, 5, 15);
  heat.cycleEnd = t;
  return phases;
}

}  // namespace

ConverterRun RunConverter(int converter, double from, double until, DemoRandom& random) {
  ConverterRun run;
  double start = from;
  for (;;) {
    Heat heat;
    heat.converter = converter;
    // The heat count is taken before the push, so each phase's heat index points at the heat being
    // added.
    const std::vector<ConverterPhase> phases = PlanCycle(start, heat, run.heats.size(), random);
    run.heats.push_back(heat);
    run.phases.insert(run.phases.end(), phases.begin(), phases.end());
    // The cycle that ends past until is kept, so the run covers until.
    if (heat.cycleEnd > until) break;
    start = heat.cycleEnd;
  }
  run.now = ConverterAt(converter, run.phases, 0);
  return run;
}

ConverterNow ConverterAt(int converter, const std::vector<ConverterPhase>& phases, double moment) {
  // upper_bound finds the first phase that begins after moment; the one before it is in progress,
  // including a phase that starts exactly at moment. E.g. starts of -600, -300 and 0 with moment
  // -100 give the phase at -300.
  const auto after =
      std::upper_bound(phases.begin(), phases.end(), moment,
                       [](double when, const ConverterPhase& phase) { return when < phase.start; });
  ConverterNow now;
  now.converter = converter;
  // A moment before the first phase leaves heat 0 and operation 0.
  if (after == phases.begin()) return now;
  now.heat = std::prev(after)->heat;
  now.operation = std::prev(after)->operation;
  return now;
}
