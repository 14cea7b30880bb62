// dyndemo: creates the demo databases the server reads, with content relative to now.
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "DemoGenerator.h"
#include "DemoOptions.h"
#include "JulianClock.h"
#include "platform/rtl/Exceptions.h"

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
    options.now = LocalJulianDay(std::time(nullptr));
    const DemoSummary summary = GenerateDemo(options);
    std::cout << "dyndemo: wrote " << options.outputDir << "/asutp and " << options.outputDir
              << "/lab: " << summary.samples << " samples of " << summary.heats << " heats over "
              << std::fixed << std::setprecision(1) << summary.days << " days\n";
  } catch (const std::exception& e) {
    std::cerr << "dyndemo: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
