/*
 * Turns a time_t into a Julian day of the local wall clock, built from the local calendar date and
 * time of day rather than from UTC seconds.
 */
#include "JulianClock.h"

#include "platform/rtl/Exceptions.h"

namespace {

// Days from 1970-01-01 to the proleptic Gregorian civil date (H. Hinnant's algorithm).
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
  // January and February count as the end of the previous year, so a leap day falls last; traced
  // through, 1970-01-01 gives 0.
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

constexpr double kUnixEpochJulianDay = 2440587.5;

}  // namespace

double LocalJulianDay(std::time_t t) {
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) throw Exception("cannot convert the time to local time");
  const long long days =
      DaysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday));
  // Seconds of the local day; for example, 12:00:00 gives 43200, which is half a day.
  const long long seconds = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
  return kUnixEpochJulianDay + static_cast<double>(days) + DaysFromSeconds(static_cast<double>(seconds));
}

double LocalJulianNow() { return LocalJulianDay(std::time(nullptr)); }
