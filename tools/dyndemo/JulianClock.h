#pragma once
// Local wall-clock time as a Julian day number, the form DATE columns hold.

#include <ctime>

// The Julian day number of the local wall-clock time of t (seconds since the epoch).
double LocalJulianDay(std::time_t t);
// The Julian day number of the current local wall-clock time, whole seconds.
double LocalJulianNow();
// Seconds as a fraction of a day.
constexpr double DaysFromSeconds(double seconds) { return seconds / 86400.0; }
