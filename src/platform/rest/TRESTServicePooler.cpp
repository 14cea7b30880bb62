/*
 * Opens and closes the HTTP server by creating and destroying an HttpServerRuntime under a mutex.
 * Its state is mirrored in atomics that readers load without the mutex.
 */
#include "platform/rest/TRESTServicePooler.h"

#include <atomic>
#include <string>

#include "platform/rest/HttpServerRuntime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Mutex.h"

namespace {

constexpr int kLowestPort = 0;
constexpr int kHighestPort = 65535;

}  // namespace

// The running server, present exactly while the server listens. Opening and closing are
// serialized by the mutex; reading Active or BoundPort never waits for a closing to finish.
struct TRESTServicePooler::Impl {
  Mutex switchMutex;
  std::unique_ptr<HttpServerRuntime> runtime GUARDED_BY(switchMutex);
  std::atomic<bool> active{false};
  std::atomic<std::uint16_t> port{0};
};

TRESTServicePooler::TRESTServicePooler() : impl_(std::make_unique<Impl>()) {}

TRESTServicePooler::~TRESTServicePooler() { SetActive(false); }

bool TRESTServicePooler::Active() const { return impl_->active.load(); }

std::uint16_t TRESTServicePooler::BoundPort() const { return impl_->port.load(); }

void TRESTServicePooler::SetActive(bool active) {
  MutexLock lock(impl_->switchMutex);
  // When already in the requested state nothing changes, so opening twice keeps the first port.
  if (active == (impl_->runtime != nullptr)) return;
  if (!active) {
    // Active and BoundPort show the server as closed before the runtime's destruction, which may
    // take time, begins.
    impl_->active = false;
    impl_->port = 0;
    impl_->runtime.reset();
    return;
  }
  if (ServicePort < kLowestPort || ServicePort > kHighestPort) {
    throw ESocketError("Invalid port number " + std::to_string(ServicePort) +
                       ": a port must lie between 0 and 65535.");
  }
  impl_->runtime = std::make_unique<HttpServerRuntime>(static_cast<std::uint16_t>(ServicePort),
                                                       Limits, ServerMethodClass);
  // The port is read back from the runtime, so a ServicePort of 0 reports the system's choice; if
  // construction throws, runtime stays null and active stays false.
  impl_->port = impl_->runtime->Port();
  impl_->active = true;
}
