#pragma once
// One heat's way through the demo shop: converter cycle, ladle treatment, casting.
// Every moment is in seconds relative to the moment of generation (negative: in the past).

constexpr double Minutes(double minutes) { return minutes * 60.0; }

struct Heat {
  long long number = 0;  // converter * 100000 + the converter's heat counter
  int converter = 0;     // 1..3

  // Converter cycle: charging scrap begins it; the converter is free again at cycleEnd.
  double chargeStart = 0;
  double blowStart = 0;
  double blowEnd = 0;
  double turndownSample = 0;  // steel and slag sample after the main blow
  double reblowSample = 0;    // steel sample after a reblow; 0 when the heat had none
  double tapEnd = 0;
  double cycleEnd = 0;

  // Ladle treatment after tapping.
  double ladleStart = 0;
  double ladleEnd = 0;

  // Casting: the caster (1..4, 0 until the heat is given one) casts it from castStart to
  // castEnd as the seriesPosition-th heat of a series of heats cast without a stop.
  int caster = 0;
  int seriesPosition = 0;
  double castStart = 0;
  double castEnd = 0;
  double castingSpeed = 0;  // m/min
  double weight = 0;        // t of liquid steel tapped
};
