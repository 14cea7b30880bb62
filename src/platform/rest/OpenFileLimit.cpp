/*
 * Reads and raises the process's RLIMIT_NOFILE soft limit, raising it only once per process.
 */
#include "platform/rest/OpenFileLimit.h"

#include <sys/resource.h>

#include <algorithm>
#include <mutex>

namespace {

std::size_t SoftLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return static_cast<std::size_t>(-1) / 2;
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

void RaiseSoftLimitToHard() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  // An unlimited hard limit is refused for open files; the soft limit then stays.
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

void RaiseOpenFileLimit() {
  static std::once_flag raised;
  std::call_once(raised, RaiseSoftLimitToHard);
}

std::size_t ReserveThreshold(std::size_t reserved) {
  const std::size_t soft = SoftLimit();
  // Reserving at most a quarter keeps the threshold at three quarters of the limit or more: a soft
  // limit of 1024 with 500 reserved gives 1024 - 256 = 768.
  return soft - std::min(reserved, soft / 4);
}
