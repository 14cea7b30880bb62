/*
 * Parses the dyndemo command line into DemoOptions and supplies its usage text. Arguments are read
 * in one pass, and each number goes through ParseNumber's range check. The combinations of options
 * are checked only after the loop, so the order of the arguments does not affect them.
 */
#include "DemoOptions.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/rtl/Exceptions.h"

namespace {

template <typename Number>
Number ParseNumber(const std::string& option, const std::string& text, Number minimum,
                   Number maximum) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Empty text, a parse error, characters left after the number (as in '12x') and a value outside
  // minimum..maximum, both ends allowed, all raise the same Exception.
  if (text.empty() || error != std::errc() || stop != end || value < minimum || value > maximum) {
    throw Exception("invalid value for " + option + ": '" + text + "'");
  }
  return value;
}

}  // namespace

std::string DemoUsage() {
  return "usage: dyndemo OUTPUT_DIR [--days D] [--samples N] [--seed S] [--schema-dir DIR]\n"
         "       dyndemo OUTPUT_DIR --live [--speed F]\n"
         "  --days D     the shop's last D days, today included (default 30)\n"
         "  --samples N  instead, exactly N laboratory samples: the newest, as many days back as "
         "they need\n"
         "  --seed S     the same seed and moment give the same content (default 1)\n"
         "  --live       keep the databases in OUTPUT_DIR moving with the clock until SIGINT or "
         "SIGTERM\n"
         "  --speed F    (tests) the shop catches up with the clock at F times its pace";
}

DemoOptions ParseDemoOptions(const std::vector<std::string>& args,
                             const std::string& defaultSchemaDir) {
  DemoOptions options;
  options.schemaDir = defaultSchemaDir;
  std::vector<std::string> generating;  // the generation options given
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Any argument without a leading -- is the output folder; a second one is an error.
    if (arg.rfind("--", 0) != 0) {
      if (!options.outputDir.empty()) throw Exception("more than one output folder: '" + arg + "'");
      options.outputDir = arg;
      continue;
    }
    if (arg == "--live") {
      options.live = true;
      continue;
    }
    if (i + 1 >= args.size()) throw Exception("missing value for " + arg);
    // Every option except --live takes the next argument as its value, even one that begins with
    // --, so '--days --live' fails as an invalid --days value.
    const std::string& value = args[++i];
    // Every value option but --speed counts as a generation option, --schema-dir included, which
    // later rules out its use with --live.
    if (arg != "--speed") generating.push_back(arg);
    if (arg == "--samples") {
      // When an option is repeated, the last value wins.
      options.samples = ParseNumber<long long>(arg, value, 0, kMostSamples);
    } else if (arg == "--days") {
      options.days = ParseNumber<int>(arg, value, 1, kMostDays);
    } else if (arg == "--seed") {
      options.seed =
          ParseNumber<std::uint64_t>(arg, value, 0, std::numeric_limits<std::uint64_t>::max());
    } else if (arg == "--speed") {
      options.speed = ParseNumber<double>(arg, value, 0, kFastestSpeed);
      // The range check admits 0; rejecting it here leaves speeds above 0 up to kFastestSpeed.
      if (*options.speed <= 0) throw Exception("invalid value for --speed: '" + value + "'");
    } else if (arg == "--schema-dir") {
      options.schemaDir = value;
    } else {
      throw Exception("unknown option " + arg);
    }
  }
  if (options.outputDir.empty()) throw Exception("no output folder given");
  generating.erase(std::remove(generating.begin(), generating.end(), std::string()),
                   generating.end());
  if (options.speed && !options.live) throw Exception("--speed needs --live");
  if (options.live && !generating.empty()) {
    throw Exception(generating.front() + " does not go with --live");
  }
  return options;
}
