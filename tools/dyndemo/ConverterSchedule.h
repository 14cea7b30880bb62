#pragma once
// The cycles of one converter: charging, blowing, sampling, tapping and the wait for the next
// heat, heat after heat, with the operation codes of the catalogue's converter group.

#include <vector>

#include "DemoRandom.h"
#include "Heat.h"

// What a converter is doing at the moment of generation.
struct ConverterNow {
  int converter = 0;
  std::size_t heat = 0;  // index into the heats of RunConverter's result
  int operation = 0;     // catalogue code of the operation in progress
};

struct ConverterRun {
  std::vector<Heat> heats;  // oldest first; the last one is in its cycle at the moment 0
  ConverterNow now;
};

// Runs the converter from the moment `from` (< 0) until its cycle holds the moment 0. The heats
// carry their converter times only; numbers, ladle and casting are left to the caller.
ConverterRun RunConverter(int converter, double from, DemoRandom& random);
