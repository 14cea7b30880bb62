#pragma once
// The cycles of one converter: charging, blowing, sampling, tapping and the wait for the next
// heat, heat after heat, with the operation codes of the catalogue's converter group.

#include <vector>

#include "DemoRandom.h"
#include "Heat.h"

// What a converter is doing at a moment.
struct ConverterNow {
  int converter = 0;
  std::size_t heat = 0;  // index into the heats of RunConverter's result
  int operation = 0;     // catalogue code of the operation in progress
};

// One operation of a converter's cycle: it lasts until the next phase begins.
struct ConverterPhase {
  int operation = 0;
  double start = 0;
  std::size_t heat = 0;  // index into the heats
};

struct ConverterRun {
  std::vector<Heat> heats;             // oldest first
  std::vector<ConverterPhase> phases;  // in time order
  ConverterNow now;                    // at the moment 0
};

// Runs the converter from the moment `from` (< 0) until its cycle holds the moment `until`
// (>= 0). The heats carry their converter times only; numbers, ladle and casting are left to
// the caller.
ConverterRun RunConverter(int converter, double from, double until, DemoRandom& random);

// The converter's operation and heat at `moment`, which its phases must reach (the first phase
// begins at or before it).
ConverterNow ConverterAt(int converter, const std::vector<ConverterPhase>& phases, double moment);
