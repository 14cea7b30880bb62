#pragma once
// SIGINT and SIGTERM end the program as closing its window would. The signal handler only
// writes one byte into a pipe (async-signal-safe); a socket notifier on the window's thread
// reads it and runs the given action there.

#include <QObject>
#include <functional>

class QSocketNotifier;

class TTerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers for SIGINT and SIGTERM; onSignal runs on the calling (window) thread
  // once the event loop sees the signal, also for a signal that came before the loop started.
  // One instance at a time. Throws Exception when the pipe cannot be made.
  explicit TTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  // Restores the default handling and closes the pipe.
  ~TTerminationSignals() override;

 private:
  void OnReadable();

  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};
