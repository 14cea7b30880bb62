#pragma once
// The lanes of one opening of the server (Lane.h): one per lane name that the routes' events
// declare, started when the server opens (or, for a name not known then, on the first request
// that names it), so the number of threads is fixed by the events and never grows with waiting
// requests; each lane has a thread of its own,
// whatever the CPU count, so one database's waiting requests never hold up another's routes.
//
// Thread safety: every member may be called from any thread but a lane's (Close waits for
// them).

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "platform/rtl/Lane.h"
#include "platform/rtl/Mutex.h"

class RouteLanes {
 public:
  RouteLanes() = default;
  // Close.
  ~RouteLanes();
  RouteLanes(const RouteLanes&) = delete;
  RouteLanes& operator=(const RouteLanes&) = delete;

  // Starts the lane named name (not empty) unless it runs already; nothing once closing has
  // begun.
  void Start(const std::string& name) EXCLUDES(mutex_);
  // Queues job on the lane named name (not empty), starting the lane first when none of that
  // name runs yet; false, and job is dropped, once closing has begun.
  bool Post(const std::string& name, Lane::Job job) EXCLUDES(mutex_);
  // Closes every lane: the jobs not started are dropped, the running ones cancelled, and this
  // returns once they have ended. Later calls do nothing; later Posts fail.
  void Close() EXCLUDES(mutex_);
  // The lanes started so far.
  std::size_t Count() const EXCLUDES(mutex_);

 private:
  // The lane named name, started now when none runs. REQUIRES: not closing.
  Lane& LaneLocked(const std::string& name) REQUIRES(mutex_);

  mutable Mutex mutex_;
  std::map<std::string, std::unique_ptr<Lane>> lanes_ GUARDED_BY(mutex_);
  bool closing_ GUARDED_BY(mutex_) = false;
};
