#include "CasterSchedule.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>

namespace {

constexpr double kNever = -std::numeric_limits<double>::infinity();
// A series goes on when the next ladle is ready at most this long after the caster frees...
constexpr double kLadleLate = Minutes(5);
// ...and waits at most this long for the caster.
constexpr double kLadleWait = Minutes(20);
// Changing the tundish and preparing the strand between two series.
constexpr double kSeriesChange = Minutes(40);

struct Caster {
  double freeAt = kNever;
  int position = 0;      // position of the last heat in its series; 0 before the first heat
  int seriesLength = 0;  // heats the running series is planned to have
};

bool Continues(const Caster& caster, double ready) {
  return caster.position > 0 && caster.position < caster.seriesLength &&
         ready <= caster.freeAt + kLadleLate && caster.freeAt <= ready + kLadleWait;
}

// When the caster can begin a heat whose ladle is ready at `ready`: continuing its series, or
// else after the change to a new series.
double StartOn(const Caster& caster, double ready) {
  return Continues(caster, ready) ? std::max(ready, caster.freeAt)
                                  : std::max(ready, caster.freeAt + kSeriesChange);
}

// The caster for a heat whose ladle is ready at `ready`: the one that continues its series
// soonest; else the one that can begin a new series soonest, the longest idle among equals.
std::size_t ChooseCaster(const std::array<Caster, kCasters>& casters, double ready) {
  const auto rank = [ready](const Caster& caster) {
    return std::tuple(!Continues(caster, ready), StartOn(caster, ready), caster.freeAt);
  };
  std::size_t best = 0;
  for (std::size_t i = 1; i < casters.size(); ++i) {
    if (rank(casters[i]) < rank(casters[best])) best = i;
  }
  return best;
}

void Cast(Heat& heat, Caster& caster, int number, DemoRandom& random) {
  heat.caster = number;
  heat.castStart = StartOn(caster, heat.ladleEnd);
  if (Continues(caster, heat.ladleEnd)) {
    ++caster.position;
  } else {
    caster.position = 1;
    caster.seriesLength = static_cast<int>(random.Int(6, 12));
  }
  heat.seriesPosition = caster.position;
  heat.castEnd = heat.castStart + Minutes(random.Real(45, 60, 2));
  heat.castingSpeed = random.Real(0.8, 1.1, 2);
  heat.weight = random.Real(150, 165, 1);
  caster.freeAt = heat.castEnd;
}

}  // namespace

void ScheduleLadlesAndCasters(std::vector<Heat>& heats, DemoRandom& random) {
  for (auto& heat : heats) {
    heat.ladleStart = heat.tapEnd + Minutes(random.Real(5, 10, 2));
    heat.ladleEnd = heat.ladleStart + Minutes(random.Real(30, 60, 2));
  }
  std::vector<std::size_t> byReady(heats.size());
  std::iota(byReady.begin(), byReady.end(), 0);
  std::stable_sort(byReady.begin(), byReady.end(), [&heats](std::size_t a, std::size_t b) {
    return heats[a].ladleEnd < heats[b].ladleEnd;
  });
  std::array<Caster, kCasters> casters{};
  for (std::size_t index : byReady) {
    const std::size_t chosen = ChooseCaster(casters, heats[index].ladleEnd);
    Cast(heats[index], casters[chosen], static_cast<int>(chosen) + 1, random);
  }
}

std::array<CasterNow, kCasters> CastersAt(const std::vector<Heat>& heats, double moment) {
  std::array<CasterNow, kCasters> now{};
  for (int caster = 1; caster <= kCasters; ++caster) now[caster - 1].caster = caster;
  for (std::size_t i = 0; i < heats.size(); ++i) {
    const Heat& heat = heats[i];
    if (heat.caster == 0 || heat.castStart > moment) continue;
    CasterNow& shown = now[heat.caster - 1];
    if (shown.heat < 0 || heats[shown.heat].castStart < heat.castStart) {
      shown.heat = static_cast<long long>(i);
    }
  }
  return now;
}
