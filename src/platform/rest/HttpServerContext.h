#pragma once
// What every connection of one opening of the server shares: the limits, the module factory,
// the worker pool that runs handlers, and the registry of open connections that closing uses.

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/rest/HttpRequestReader.h"
#include "platform/rest/TServerMethodDataModule.h"
#include "platform/rest/WorkerPool.h"

class HttpSession;

// The open connections of one opening. Thread-safe.
class ConnectionRegistry {
 public:
  // Records a connection; false once closing has begun (the caller then closes it at once).
  bool Add(const std::shared_ptr<HttpSession>& session);
  void Remove(const HttpSession* session);
  // Refuses further connections and returns those still open.
  std::vector<std::shared_ptr<HttpSession>> BeginClosing();
  bool Closing() const;

 private:
  mutable std::mutex mutex_;
  bool closing_ = false;
  std::unordered_map<const HttpSession*, std::weak_ptr<HttpSession>> sessions_;
};

struct HttpServerContext {
  HttpServerContext(HttpLimits limits, TServerMethodClass moduleFactory, WorkerPool& workers)
      : Limits(limits), ModuleFactory(std::move(moduleFactory)), Workers(workers) {}

  const HttpLimits Limits;
  const TServerMethodClass ModuleFactory;
  // Runs the handlers; the pool outlives every connection of the opening.
  WorkerPool& Workers;
  ConnectionRegistry Connections;
};
