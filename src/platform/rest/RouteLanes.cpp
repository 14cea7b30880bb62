#include "platform/rest/RouteLanes.h"

#include <utility>

RouteLanes::~RouteLanes() { Close(); }

// The lane's own Post runs under this mutex, so Close never destroys a lane while a job is
// being queued on it.
bool RouteLanes::Post(const std::string& name, Lane::Job job) {
  MutexLock lock(mutex_);
  if (closing_) return false;
  return LaneLocked(name).Post(std::move(job));
}

void RouteLanes::Start(const std::string& name) {
  MutexLock lock(mutex_);
  if (!closing_) LaneLocked(name);
}

Lane& RouteLanes::LaneLocked(const std::string& name) {
  std::unique_ptr<Lane>& lane = lanes_[name];
  if (!lane) lane = std::make_unique<Lane>(name);
  return *lane;
}

void RouteLanes::Close() {
  std::map<std::string, std::unique_ptr<Lane>> closing;
  {
    MutexLock lock(mutex_);
    if (closing_) return;
    closing_ = true;
    closing.swap(lanes_);
  }
  for (auto& [name, lane] : closing) lane->Close();
}

std::size_t RouteLanes::Count() const {
  MutexLock lock(mutex_);
  return lanes_.size();
}
