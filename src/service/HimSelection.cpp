/*
 * Builds the text of the chemistry query's filter lines from a heat number and an already
 * lower-cased sample type.
 */
#include "service/HimSelection.h"

namespace him_selection {

bool IsHeatNumber(int npl) {
  // Examples: 250000 / 100000 = 2, which is a heat; -150000 gives -1 and 99999 gives 0, neither of
  // which is a heat.
  const int hundredThousands = npl / 100000;  // C++ division truncates toward zero
  return hundredThousands >= 1 && hundredThousands <= 3;
}

std::string HeatLine(int npl) { return "where nplav=" + std::to_string(npl); }

std::string TypeLine(const std::string& loweredType) {
  if (loweredType == "all") return {};
  std::string line = "and lower(tipproby)='";
  for (char c : loweredType) {
    line += c;
    if (c == '\'') line += '\'';
  }
  line += '\'';
  return line;
}

}  // namespace him_selection
