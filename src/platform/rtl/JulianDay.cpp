/*
 * Converts between civil local time and Julian day numbers with Fliegel and Van Flandern's integer
 * formulas; the two Local functions read the local time from the system and pass it to
 * JulianDayFromCivil.
 */
#include "platform/rtl/JulianDay.h"

#include <chrono>
#include <cmath>

#include "platform/rtl/Exceptions.h"

namespace {

constexpr long long kSecondsPerDay = 86400;

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) throw Exception("cannot convert the time to local time");
  return local;
}

}  // namespace

double JulianDayFromCivil(int year, int month, int day, int hour, int minute, double second) {
  // Fliegel and Van Flandern's day number of the civil date, then the time of day.
  int a = (14 - month) / 12;
  long long y = year + 4800 - a;
  long long m = month + 12 * a - 3;
  long long jdn = day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
  // Subtracting 0.5 moves the start of the day from noon to midnight: 06:00 adds 21600 / 86400 =
  // 0.25, which gives a fraction of .75.
  return static_cast<double>(jdn) - 0.5 + (hour * 3600 + minute * 60 + second) / 86400.0;
}

CivilTime CivilFromJulianDay(double julianDay) {
  long long seconds = std::llround((julianDay + 0.5) * kSecondsPerDay);
  long long dayNumber = seconds / kSecondsPerDay;
  long long secondOfDay = seconds % kSecondsPerDay;
  // Integer division truncates toward zero, so a negative count of seconds is moved into the
  // previous day: -1 becomes second 86399 of day -1.
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --dayNumber;
  }
  // Fliegel and Van Flandern's inverse of the Julian day number.
  long long l = dayNumber + 68569;
  long long n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  long long i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  long long j = 80 * l / 2447;
  CivilTime civil{};
  civil.day = static_cast<int>(l - 2447 * j / 80);
  l = j / 11;
  civil.month = static_cast<int>(j + 2 - 12 * l);
  civil.year = static_cast<int>(100 * (n - 49) + i + l);
  civil.hour = static_cast<int>(secondOfDay / 3600);
  civil.minute = static_cast<int>(secondOfDay / 60 % 60);
  civil.second = static_cast<int>(secondOfDay % 60);
  return civil;
}

double LocalJulianDay(std::time_t t) {
  const std::tm local = LocalTime(t);
  return JulianDayFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min, local.tm_sec);
}

double LocalJulianNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::tm local = LocalTime(system_clock::to_time_t(now));
  // The milliseconds come from the same instant as the whole seconds, so the two parts agree.
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return JulianDayFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min, local.tm_sec + static_cast<double>(millis) / 1000.0);
}
