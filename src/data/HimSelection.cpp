/*
 * Builds a HimSelection from request values, putting npl in heat or the days text in days, never
 * both.
 */
#include "data/HimSelection.h"

#include <utility>

bool HimSelection::IsHeatNumber(std::int32_t npl) {
  const std::int32_t hundredThousands = npl / 100000;  // C++ division truncates toward zero
  return hundredThousands >= 1 && hundredThousands <= 3;
}

HimSelection HimSelection::Of(std::int32_t npl, std::string days, std::string loweredType,
                              std::string rowStart, std::string rowEnd) {
  HimSelection selection;
  // Example: npl 399999 gives 3 and selects heat mode; 400000 gives 4, so days is kept instead.
  if (IsHeatNumber(npl)) {
    selection.heat = npl;
  } else {
    selection.days = std::move(days);
  }
  selection.type = std::move(loweredType);
  selection.rowStart = std::move(rowStart);
  selection.rowEnd = std::move(rowEnd);
  return selection;
}
