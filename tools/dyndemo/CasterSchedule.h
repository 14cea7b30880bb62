#pragma once
// The way of the heats from the converters to the casters: ladle treatment, then casting on one
// of the four casters, in series of heats cast one after the other without a stop.

#include <array>
#include <vector>

#include "DemoRandom.h"
#include "Heat.h"

inline constexpr int kCasters = 4;

// Fills the ladle and casting times of every heat (the converter times must be set). The heats
// may be in any order; their order does not change.
void ScheduleLadlesAndCasters(std::vector<Heat>& heats, DemoRandom& random);

// What a caster shows at a moment: the heat it casts, or else the last heat it cast; heat is -1
// when it has cast none.
struct CasterNow {
  int caster = 0;
  long long heat = -1;  // index into the heats
};

std::array<CasterNow, kCasters> CastersAt(const std::vector<Heat>& heats, double moment);
