/*
 * Runs the start-up sequence under a guard that turns any escaping exception into an error report,
 * tagged with a code offset taken inside the guard, and builds the texts a run without a display
 * prints. The offset comes from the return address of a call made in the guard's catch clauses.
 */
#include "ui/StartUp.h"

#include <dlfcn.h>

#include <cstdint>
#include <exception>

#include "platform/rtl/Exceptions.h"
#include "ui/ErrorDialogs.h"

namespace {

// The code address this function returns to, as an offset from the start of the executable;
// names the place of a start-up failure in its report.
[[gnu::noinline]] std::uintptr_t CallerCodeOffset() {
  void* address = __builtin_return_address(0);
  Dl_info info{};
  // When the address cannot be mapped to a loaded file, the raw address is reported instead of an
  // offset.
  if (::dladdr(address, &info) == 0 || !info.dli_fbase) {
    return reinterpret_cast<std::uintptr_t>(address);
  }
  // Subtracting the file's load base gives an offset that does not depend on where the executable
  // was loaded.
  return reinterpret_cast<std::uintptr_t>(address) -
         reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

std::string SessionLine(const std::string& name, const TSessionSettings& session) {
  // For example, "DBHim" with server "/db/lab" and user "LAB" gives "DBHim: /db/lab, account LAB".
  return name + ": " + session.Server + ", account " + session.Username;
}

}  // namespace

int RunStartUp(const std::function<int()>& sequence) {
  try {
    return sequence();
  } catch (const std::exception& error) {
    // A standard exception is caught first so that its own message reaches the report.
    ShowApplicationError(error, CallerCodeOffset());
  } catch (...) {
    // Any other thrown value has no message, so a generic exception is reported in its place.
    ShowApplicationError(Exception("Unknown exception"), CallerCodeOffset());
  }
  // Reached only after one of the catch clauses has shown its report.
  return kStartUpFailedExitCode;
}

std::vector<std::string> StartUpLines(const std::string& caption, const TSettings& settings) {
  // Always four lines, in this order. An empty source path means no settings file was read.
  return {caption,
          "Settings: " + (settings.SourceFile.empty() ? std::string("built-in settings")
                                                      : settings.SourceFile),
          SessionLine("DBAsutp", settings.DBAsutp), SessionLine("DBHim", settings.DBHim)};
}

std::string PortNotOpenedText(int port) {
  return "Port " + std::to_string(port) +
         " could not be opened, and without a window nothing can open it later: the program "
         "ends.";
}
