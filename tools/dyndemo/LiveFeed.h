#pragma once
// The live demo shop: keeps generated demo databases moving with the clock, as the plant's
// process-control system and laboratory write theirs while the server reads them.

#include <atomic>
#include <optional>
#include <ostream>
#include <string>

struct LiveOptions {
  std::string outputDir;  // holds asutp/, lab/ and the generator's state file
  // For tests: the shop's clock runs this many times as fast as the wall clock until it has
  // caught up with it. Without it the shop is brought up to the wall clock at once.
  std::optional<double> speed;
};

// Plans the shop the generator wrote in outputDir again and writes it forward: first up to the
// wall clock, then as the clock moves, until stop becomes true or the plan's horizon is reached.
// Every step writes in short transactions, in this order: the laboratory's new samples and the
// analyses that have come in, the converters' operations and heats when they change, the
// casters' messages while they cast. No row is dated after the wall clock. The progress goes to
// the state file after each step, so a later run goes on from there; a step written twice adds
// no row. Only one feed runs per folder. Failures raise Exception; a step that fails is rolled
// back. Progress lines go to log.
void RunLiveFeed(const LiveOptions& options, const std::atomic<bool>& stop, std::ostream& log);
