#pragma once
// Dates as the databases hold them: local wall-clock time as a Julian day number. A Julian day
// begins at noon, so local midnight lies at .5.

#include <ctime>

struct CivilTime {
  int year, month, day, hour, minute, second;
};

// The Julian day number of a civil date and time (proleptic Gregorian calendar).
double JulianDayFromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                          double second = 0);
// The civil date and time of a Julian day number, rounded to the nearest second.
CivilTime CivilFromJulianDay(double julianDay);
// The local wall-clock time of t (seconds since the epoch) as a Julian day number.
double LocalJulianDay(std::time_t t);
// The current local wall-clock time as a Julian day number, to the millisecond.
double LocalJulianNow();
