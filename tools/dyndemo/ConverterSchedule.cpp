#include "ConverterSchedule.h"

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

// One operation of a cycle: its code and when it begins; it lasts until the next one begins.
struct Phase {
  int operation;
  double start;
};

// Appends the phases of one cycle beginning at `start` and fills the heat's converter times.
// A cycle lasts about 57 minutes on average, so a converter makes about 25 heats a day.
std::vector<Phase> PlanCycle(double start, Heat& heat, DemoRandom& random) {
  std::vector<Phase> phases;
  double t = start;
  const auto add = [&](int operation, double lowMinutes, double highMinutes) {
    phases.push_back({operation, t});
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
  heat.turndownSample = add(kSampling, 2, 3) + Minutes(random.Real(0.3, 1.0, 2));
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

int OperationAt(const std::vector<Phase>& phases, double moment) {
  int operation = kWaiting;
  for (const auto& phase : phases) {
    if (phase.start <= moment) operation = phase.operation;
  }
  return operation;
}

}  // namespace

ConverterRun RunConverter(int converter, double from, DemoRandom& random) {
  ConverterRun run;
  run.now.converter = converter;
  double start = from;
  for (;;) {
    Heat heat;
    heat.converter = converter;
    const std::vector<Phase> phases = PlanCycle(start, heat, random);
    run.heats.push_back(heat);
    if (heat.cycleEnd > 0) {
      run.now.heat = run.heats.size() - 1;
      run.now.operation = OperationAt(phases, 0);
      return run;
    }
    start = heat.cycleEnd;
  }
}
