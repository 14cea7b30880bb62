#pragma once
// The application's exception handler: where an exception that leaves a creation handler (of the
// data module or the window) or the handling of a window message ends up. The window installs a
// handler that shows the error dialog; until then the message goes to standard error.
//
// The two reports of a failure end their message differently, so each has its own function:
// the error dialog of a running program (ErrorDialogMessage) and the report of a failed start-up
// (StartUpFailureMessage). They differ for a message that ends in a character coded below the
// full stop, such as "!" or ")": the dialog leaves it as it is, the start-up report adds a stop.

#include <exception>
#include <functional>
#include <string>

using TExceptionHandler = std::function<void(const std::exception&)>;

// Replaces the handler (an empty one restores the default: the message on standard error).
void SetApplicationExceptionHandler(TExceptionHandler handler);
// Passes an exception to the current handler; never throws.
void HandleException(const std::exception& error) noexcept;

// The message as the error dialog shows it: a full stop is appended when the last character has
// a higher code than the full stop ("done!" stays, "failed" becomes "failed.").
std::string ErrorDialogMessage(const std::string& message);
// The message as the start-up failure report shows it: a full stop is appended unless the
// message is empty or ends in one already ("done!" becomes "done!.").
std::string StartUpFailureMessage(const std::string& message);
