/*
 * Keeps the open sessions keyed by their raw address, holding only weak references, under one
 * mutex; Add and BeginClosing read and set the closing flag under that same mutex, so no session
 * is recorded after BeginClosing has gathered the open ones.
 */
#include "platform/rest/ConnectionRegistry.h"

bool ConnectionRegistry::Add(const std::shared_ptr<HttpSession>& session) {
  MutexLock lock(mutex_);
  if (closing_.load(std::memory_order_relaxed)) return false;
  sessions_.emplace(session.get(), session);
  return true;
}

void ConnectionRegistry::Remove(const HttpSession* session) {
  MutexLock lock(mutex_);
  sessions_.erase(session);
}

std::vector<std::shared_ptr<HttpSession>> ConnectionRegistry::BeginClosing() {
  MutexLock lock(mutex_);
  closing_.store(true, std::memory_order_release);
  std::vector<std::shared_ptr<HttpSession>> open;
  for (const auto& [key, weak] : sessions_) {
    if (auto session = weak.lock()) open.push_back(std::move(session));
  }
  return open;
}
