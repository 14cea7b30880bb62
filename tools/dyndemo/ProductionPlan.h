#pragma once
// The demo shop's production plan: three converters of about 25 heats a day each, their heats
// through ladle treatment to four casters, and the laboratory samples of every heat. Both demo
// databases are written from one plan, so every heat they show has the same number in both.

#include <array>
#include <vector>

#include "CasterSchedule.h"
#include "ConverterSchedule.h"
#include "DemoOptions.h"
#include "DemoRandom.h"
#include "Heat.h"
#include "HeatSamples.h"

inline constexpr int kConverters = 3;
// How far the plan runs beyond the moment of generation: the live feed's days.
inline constexpr double kPlanHorizon = Minutes(30 * 24 * 60);

struct ProductionPlan {
  // Every heat from before the first day up to the horizon.
  std::vector<Heat> heats;
  // The laboratory's samples, oldest first, none after the moment of generation: those of the
  // heats begun (first sample) from the first of options.days days on, and every sample of the
  // heats the converters and casters show now; with options.samples, the newest that many
  // samples, the plan reaching back as far as they need (options.days does not apply).
  std::vector<LabSample> samples;
  // The samples after the moment of generation (in whole seconds, as the laboratory dates them)
  // up to the horizon, oldest first.
  std::vector<LabSample> laterSamples;
  // Each converter's operations up to the horizon, in time order; heat: index into heats.
  std::array<std::vector<ConverterPhase>, kConverters> phases;
  // At the moment of generation.
  std::array<ConverterNow, kConverters> converters;  // heat: index into heats
  std::array<CasterNow, kCasters> casters;
};

// Plans the shop up to kPlanHorizon after options.now (the moment 0 of the plan's times). The
// same options give the same plan.
ProductionPlan PlanProduction(const DemoOptions& options, DemoRandom& random);
