#pragma once
// Local wall-clock time as a Julian day number, the form DATE columns hold.

#include "platform/rtl/JulianDay.h"

// Seconds as a fraction of a day.
constexpr double DaysFromSeconds(double seconds) { return seconds / 86400.0; }
