// The program's entry point: the data module first (its sessions connect and its converters
// run once), then the main window, which opens the HTTP server; the message loop runs until the
// window closes; then the window goes (server closed, running requests finished), then the
// data module. Any exception of the start-up ends the program with the "Application Error"
// report and exit code 1.
//
// Without a display (Qt's "offscreen" or "minimal" platform) the program runs headless: it
// prints its start-up lines and the request log on standard output, error messages on standard
// error, and ends with exit code 1 when the port cannot be opened at start.
//
// SIGINT, SIGTERM and SIGHUP end the program at any moment: until the window is created at once
// (exit code 0, the private runtime folder removed), from then on as closing the window does.

#include "ui/Main.h"

#include <QApplication>
#include <QMetaObject>
#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "data/Settings.h"
#include "data/UDbClasses.h"
#include "platform/db/Allocator.h"
#include "platform/rtl/ApplicationErrors.h"
#include "platform/rtl/ExecutableDate.h"
#include "ui/ErrorDialogs.h"
#include "ui/RuntimeFolder.h"
#include "ui/StandardDescriptors.h"
#include "ui/StandardOutputLog.h"
#include "ui/StartUp.h"
#include "ui/TerminationSignals.h"

namespace {

void AnnounceListening(std::uint16_t port) {
  WriteToOutput(STDOUT_FILENO, "Listening on port " + std::to_string(port) + "\n");
}

// What a termination signal does on the window's thread: close the window as the user would,
// and end the loop also where a box of its own runs (an error box of the window's creation).
void CloseProgram() {
  if (FMain && FMain->isVisible()) FMain->close();
  QCoreApplication::quit();
}

// Hands the termination signals to the window's thread for as long as it lives: each closes the
// program as closing the window does. A signal is also remembered in closeRequested, for one
// that comes before the loop runs (the loop would not see a quit posted before it started).
class TSignalsToLoop {
 public:
  TSignalsToLoop(TTerminationSignals& terminationSignals, std::atomic<bool>& closeRequested)
      : terminationSignals_(terminationSignals) {
    terminationSignals_.Forward([&closeRequested] {
      closeRequested = true;
      QMetaObject::invokeMethod(QCoreApplication::instance(), CloseProgram, Qt::QueuedConnection);
    });
  }
  ~TSignalsToLoop() { terminationSignals_.StopForwarding(); }
  TSignalsToLoop(const TSignalsToLoop&) = delete;
  TSignalsToLoop& operator=(const TSignalsToLoop&) = delete;

 private:
  TTerminationSignals& terminationSignals_;
};

// From the data module to the end of the message loop; what it creates goes in the reverse
// order: the window (closing the server), the data module, the headless log. Until the window is
// created, a termination signal ends the process at once (TTerminationSignals); from then on,
// once the server may have answered requests, it closes the program in order, so that the log of
// those requests is written out.
int RunProgram(QApplication& application, TTerminationSignals& terminationSignals) {
  SetApplicationExceptionHandler(ShowErrorDialog);
  const bool headless = IsHeadless();

  std::unique_ptr<TStandardOutputLog> standardOutputLog;
  if (headless) standardOutputLog = std::make_unique<TStandardOutputLog>();
  auto dataModule = std::make_unique<TDM>(ReadSettings());
  if (headless) {
    const std::string caption = WindowCaption(VersionText(ExecutablePath()));
    for (const std::string& line : StartUpLines(caption, dataModule->Settings())) {
      standardOutputLog->WriteLine(line);
    }
  }

  std::atomic<bool> closeRequested = false;
  TSignalsToLoop signalsToLoop(terminationSignals, closeRequested);
  TFMainOptions options = MainOptionsFrom(dataModule->Settings());
  options.OnServerOpened = AnnounceListening;
  options.LogOutput = standardOutputLog.get();
  auto window = std::make_unique<TFMain>(std::move(options));
  if (headless && !window->RESTServicePooler1->Active()) {
    // The error itself went to standard error while the window was created.
    std::cerr << PortNotOpenedText(window->RESTServicePooler1->ServicePort) << std::endl;
    return kStartUpFailedExitCode;
  }
  window->show();
  QApplication::setQuitOnLastWindowClosed(true);
  // A signal that comes from here on is handled as soon as the loop runs.
  if (closeRequested) return 0;
  const int exitCode = application.exec();
  // The loop has ended: a signal while the window closes (its server waiting for running
  // requests) ends the process at once instead of going to a loop that no longer runs.
  terminationSignals.StopForwarding();
  return exitCode;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before anything opens a descriptor, and before any thread starts (all inherit the mask).
  OpenClosedStandardDescriptors();
  BlockTerminationSignals();
  TuneAllocatorForQueries();  // before any thread exists
  // A closed standard output or client socket gives a write error, not the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
  TPrivateRuntimeFolder runtimeFolder;  // before Qt looks for it
  std::optional<TTerminationSignals> terminationSignals;
  const int signalsFailed = RunStartUp([&terminationSignals, &runtimeFolder] {
    terminationSignals.emplace([&runtimeFolder] { runtimeFolder.RemoveNow(); });
    return 0;
  });
  if (signalsFailed != 0) return signalsFailed;
  QApplication application(argc, argv);
  // Until the window is up, closing an error box must not end the run.
  QApplication::setQuitOnLastWindowClosed(false);
  return RunStartUp(
      [&application, &terminationSignals] { return RunProgram(application, *terminationSignals); });
}
