/*
 * Stores and reads back the plan a demo shop was generated from, as five key-value lines in
 * OUTPUT_DIR/.dyndemo. Saving writes a temporary file and renames it over the old one. Loading
 * takes the lines in any order, skips unknown keys and demands five recognised lines.
 */
#include "DemoState.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/rtl/Exceptions.h"

namespace fs = std::filesystem;

namespace {

fs::path StatePath(const std::string& outputDir) { return fs::path(outputDir) / ".dyndemo"; }

// %.17g gives enough significant digits for stod to read back the very same double, so a reloaded
// origin or written value matches the saved one.
std::string Exact(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

void SaveDemoState(const std::string& outputDir, const DemoState& state) {
  const fs::path path = StatePath(outputDir);
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "seed " << state.plan.seed << "\n"
        << "days " << state.plan.days << "\n"
        << "samples " << (state.plan.samples ? std::to_string(*state.plan.samples) : "-") << "\n"
        << "origin " << Exact(state.plan.now) << "\n"
        << "written " << Exact(state.written) << "\n";
    if (!out.flush()) throw Exception("cannot write " + temporary.string());
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) throw Exception("cannot replace " + path.string() + ": " + error.message());
}

std::optional<DemoState> LoadDemoState(const std::string& outputDir) {
  const fs::path path = StatePath(outputDir);
  std::ifstream in(path);
  // A missing file reads as no state, not as an error.
  if (!in) return std::nullopt;
  DemoState state;
  int found = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key, value;
    // A line with one word leaves value empty, and the number conversions below then throw.
    fields >> key >> value;
    try {
      if (key == "seed") {
        state.plan.seed = std::stoull(value);
      } else if (key == "days") {
        state.plan.days = std::stoi(value);
      } else if (key == "samples") {
        if (value != "-") state.plan.samples = std::stoll(value);
      } else if (key == "origin") {
        state.plan.now = std::stod(value);
      } else if (key == "written") {
        state.written = std::stod(value);
      } else {
        // Unknown keys and blank lines are skipped and not counted.
        continue;
      }
    } catch (const std::exception&) {
      throw Exception(path.string() + ": unreadable line '" + line + "'");
    }
    ++found;
  }
  if (found != 5) throw Exception(path.string() + " is incomplete");
  return state;
}
