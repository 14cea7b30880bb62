#pragma once
// Helpers of the window tests: capture of the application's exception handler, bounded waits
// on the event loop.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <string>
#include <vector>

#include "StringLog.h"
#include "platform/rtl/ApplicationErrors.h"

// Collects the messages that reach the application's exception handler while it lives.
class CapturedErrors {
 public:
  CapturedErrors() {
    SetApplicationExceptionHandler(
        [this](const std::exception& error) { messages_.Add(error.what()); });
  }
  ~CapturedErrors() { SetApplicationExceptionHandler(nullptr); }
  CapturedErrors(const CapturedErrors&) = delete;
  CapturedErrors& operator=(const CapturedErrors&) = delete;

  std::vector<std::string> Messages() const { return messages_.Entries(); }

 private:
  StringLog messages_;
};

// Runs the event loop until condition holds or ten seconds have passed; returns the condition.
inline bool ProcessEventsUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}
