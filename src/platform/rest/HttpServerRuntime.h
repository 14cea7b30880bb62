#pragma once
// One opening of the HTTP server: the listening socket, the I/O threads (each runs an I/O
// context of its own, so a connection's handlers never hop between threads; one per CPU the
// process may use, up to eight), the lanes that run the handlers that may wait (one thread per
// lane, see RouteLanes.h), the open connections, and the thread that gives memory back after a
// burst (MemoryTrimmer). Constructing it raises the soft open-file limit to the hard one (see
// OpenFileLimit.h) and opens the server; destroying it closes the server within a bounded time,
// whatever is queued: requests that have not started their turn are dropped (their connections
// close without a reply), the running ones are cancelled (busy waits give up, statements are
// interrupted), and replies being written get a short while.

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/rest/HttpListener.h"
#include "platform/rest/HttpServerContext.h"
#include "platform/rest/MemoryTrimmer.h"
#include "platform/rest/RouteLanes.h"
#include "platform/rtl/Mutex.h"

class HttpServerRuntime {
 public:
  // port must lie in 0..65535 (0: the system chooses). Throws ESocketError when the server
  // cannot listen; nothing is left running then.
  HttpServerRuntime(std::uint16_t port, HttpLimits limits, TServerMethodClass moduleFactory);
  ~HttpServerRuntime();
  HttpServerRuntime(const HttpServerRuntime&) = delete;
  HttpServerRuntime& operator=(const HttpServerRuntime&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  void Shutdown();
  // Waits until every I/O thread's context has run out of work (the last replies written), at
  // most timeout; false when one still runs.
  bool WaitForIoThreads(std::chrono::milliseconds timeout) EXCLUDES(ioDoneMutex_);

  // Declaration order is destruction order in reverse: connections die with the lanes' dropped
  // jobs and the I/O context's pending handlers, while the context they use still exists.
  std::shared_ptr<HttpServerContext> context_;
  // One per I/O thread; the first also carries the listening socket.
  std::vector<std::unique_ptr<boost::asio::io_context>> ioContexts_;
  // Keep every I/O thread running while its context has no connection.
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>
      keepRunning_;
  RouteLanes lanes_;
  std::shared_ptr<HttpListener> listener_;
  std::vector<std::thread> ioThreads_;
  Mutex ioDoneMutex_;               // orders ioThreadsDone_'s changes with the wait on ioDone_
  std::condition_variable ioDone_;  // signalled as each I/O thread's run() returns
  std::atomic<std::size_t> ioThreadsDone_{0};  // written under ioDoneMutex_
  std::uint16_t port_ = 0;
  // Gives a burst's memory back once the connections are quiet; stops first when the runtime is
  // destroyed.
  std::unique_ptr<MemoryTrimmer> trimmer_;
};
