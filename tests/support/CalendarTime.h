#pragma once
// Calendar moments for tests that format or compare dates.

#include <cstdio>
#include <ctime>
#include <string>

// A broken-down calendar time; whether daylight saving applies is left to mktime.
inline std::tm CalendarTime(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  time.tm_isdst = -1;
  return time;
}

// Noon of the local day `daysBack` days before today (noon keeps daylight-saving changes from
// moving the date).
inline std::tm LocalDayBefore(int daysBack) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_mday -= daysBack;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  std::time_t moved = mktime(&local);
  localtime_r(&moved, &local);
  return local;
}

// "dd.mm.yyyy" of the local day `daysBack` days before today.
inline std::string LocalDateText(int daysBack) {
  const std::tm day = LocalDayBefore(daysBack);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", day.tm_mday, day.tm_mon + 1,
                day.tm_year + 1900);
  return text;
}
