/*
 * Holds one replaceable exception handler under a mutex and builds the two message endings.
 */
#include "platform/rtl/ApplicationErrors.h"

#include <iostream>

#include "platform/rtl/Mutex.h"

namespace {

Mutex handlerMutex;
TExceptionHandler currentHandler GUARDED_BY(handlerMutex);

}  // namespace

void SetApplicationExceptionHandler(TExceptionHandler handler) {
  MutexLock lock(handlerMutex);
  currentHandler = std::move(handler);
}

void HandleException(const std::exception& error) noexcept {
  TExceptionHandler handler;
  {
    MutexLock lock(handlerMutex);
    // The handler is copied here and called outside the lock, so the mutex is not held while it
    // runs.
    handler = currentHandler;
  }
  try {
    if (handler) {
      handler(error);
      return;
    }
    std::cerr << ErrorDialogMessage(error.what()) << std::endl;
  } catch (...) {
    // The handler of last resort has nowhere left to report to.
  }
}

std::string ErrorDialogMessage(const std::string& message) {
  // The cast makes bytes above 127, such as those of UTF-8 letters, compare higher and get a stop;
  // '!' (code 33) lies below '.' (code 46) and stays as it is.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string StartUpFailureMessage(const std::string& message) {
  if (message.empty() || message.back() == '.') return message;
  return message + ".";
}
