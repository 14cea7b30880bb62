// dyndemo: creates the demo databases the server reads, with content relative to now; with
// --live, keeps them moving with the clock until SIGINT or SIGTERM.
#include <atomic>
#include <csignal>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "DemoGenerator.h"
#include "DemoOptions.h"
#include "JulianClock.h"
#include "LiveFeed.h"
#include "platform/rtl/Exceptions.h"

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void RequestStop(int) { stopRequested = true; }

// SIGINT and SIGTERM end the live feed after the step in progress.
void StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int Generate(DemoOptions options) {
  options.now = LocalJulianDay(std::time(nullptr));
  const DemoSummary summary = GenerateDemo(options);
  std::cout << "dyndemo: wrote " << options.outputDir << "/asutp and " << options.outputDir
            << "/lab: " << summary.samples << " samples of " << summary.heats << " heats over "
            << std::fixed << std::setprecision(1) << summary.days << " days\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  DemoOptions options;
  try {
    options = ParseDemoOptions(args, DYN_SCHEMA_DIR);
  } catch (const Exception& e) {
    std::cerr << "dyndemo: " << e.what() << "\n" << DemoUsage() << "\n";
    return 2;
  }
  try {
    if (!options.live) return Generate(options);
    StopOnSignals();
    RunLiveFeed(LiveOptions{options.outputDir, options.speed}, stopRequested, std::cout);
  } catch (const std::exception& e) {
    std::cerr << "dyndemo: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
