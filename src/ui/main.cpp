// The program's entry point: the data module first (its sessions connect and its converters
// run once), then the main window, which opens the HTTP server; the message loop runs until the
// window closes; then the window goes (server closed, running requests finished), then the
// data module.

#include "ui/Main.h"

#include <dlfcn.h>

#include <QApplication>
#include <cstdint>
#include <iostream>
#include <memory>

#include "data/Settings.h"
#include "data/UDbClasses.h"
#include "platform/db/Allocator.h"
#include "platform/rtl/ApplicationErrors.h"
#include "platform/rtl/Exceptions.h"
#include "ui/ErrorDialogs.h"
#include "ui/TerminationSignals.h"

namespace {

// The code address this function returns to, as an offset from the start of the executable;
// names the place of a start-up failure in its report.
[[gnu::noinline]] std::uintptr_t CallerCodeOffset() {
  void* address = __builtin_return_address(0);
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || !info.dli_fbase) {
    return reinterpret_cast<std::uintptr_t>(address);
  }
  return reinterpret_cast<std::uintptr_t>(address) -
         reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

// Loads the settings and the data module; a failure here ends the program.
std::unique_ptr<TDM> CreateDataModule() { return std::make_unique<TDM>(ReadSettings()); }

void AnnounceListening(std::uint16_t port) {
  std::cout << "Listening on port " << port << std::endl;
}

}  // namespace

int main(int argc, char* argv[]) {
  TuneAllocatorForQueries();  // before any thread exists
  QApplication application(argc, argv);
  // Until the window is up, closing an error box must not end the run.
  QApplication::setQuitOnLastWindowClosed(false);
  // A signal closes the window as the user would; one that comes while the window is not yet
  // shown (an error box of its creation is up) ends the run before the loop starts.
  bool terminationRequested = false;
  TTerminationSignals terminationSignals([&terminationRequested] {
    if (FMain && FMain->isVisible()) {
      FMain->close();
    } else {
      terminationRequested = true;
    }
  });
  SetApplicationExceptionHandler(ShowErrorDialog);

  std::unique_ptr<TDM> dataModule;
  try {
    dataModule = CreateDataModule();
  } catch (const std::exception& error) {
    ShowApplicationError(error, CallerCodeOffset());
    return 1;
  } catch (...) {
    ShowApplicationError(Exception("Unknown exception"), CallerCodeOffset());
    return 1;
  }

  TFMainOptions options = MainOptionsFrom(dataModule->Settings());
  options.OnServerOpened = AnnounceListening;
  auto window = std::make_unique<TFMain>(std::move(options));
  window->show();
  QApplication::setQuitOnLastWindowClosed(true);
  const int exitCode = terminationRequested ? 0 : application.exec();

  window.reset();
  dataModule.reset();
  return exitCode;
}
