#pragma once
// The demo shop's state file, OUTPUT_DIR/.dyndemo: what the generator planned from (seed, days
// or samples, the moment of generation) and how far the live feed has written the shop. The
// live feed plans the same shop again from it.

#include <optional>
#include <string>

#include "DemoOptions.h"

struct DemoState {
  DemoOptions plan;  // outputDir and schemaDir are not stored
  // Seconds after plan.now up to which the databases show the shop.
  double written = 0;
};

// Writes the state under a temporary name and renames it into place, so a reader finds the old
// or the new state whole. Failures raise Exception.
void SaveDemoState(const std::string& outputDir, const DemoState& state);
// The stored state; nullopt when the folder has none. A file that does not read raises
// Exception.
std::optional<DemoState> LoadDemoState(const std::string& outputDir);
