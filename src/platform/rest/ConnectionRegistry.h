#pragma once
// The open connections of one opening of the server, so that closing the server can end them.
// Thread-safe; touched once per connection, never per request (Closing reads an atomic).

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Mutex.h"

class HttpSession;

class ConnectionRegistry {
 public:
  // Records a connection; false once closing has begun (the caller then closes it at once).
  bool Add(const std::shared_ptr<HttpSession>& session) EXCLUDES(mutex_);
  void Remove(const HttpSession* session) EXCLUDES(mutex_);
  // Refuses further connections and returns those still open.
  std::vector<std::shared_ptr<HttpSession>> BeginClosing() EXCLUDES(mutex_);
  bool Closing() const { return closing_.load(std::memory_order_acquire); }

 private:
  Mutex mutex_;
  std::atomic<bool> closing_{false};  // written under mutex_
  std::unordered_map<const HttpSession*, std::weak_ptr<HttpSession>> sessions_ GUARDED_BY(mutex_);
};
