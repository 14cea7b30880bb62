#pragma once
// The application's exception handler: where an exception that leaves a creation handler (of the
// data module or the window) or the handling of a window message ends up. The window installs a
// handler that shows the error dialog; until then the message goes to standard error.

#include <exception>
#include <functional>
#include <string>

using TExceptionHandler = std::function<void(const std::exception&)>;

// Replaces the handler (an empty one restores the default: the message on standard error).
void SetApplicationExceptionHandler(TExceptionHandler handler);
// Passes an exception to the current handler; never throws.
void HandleException(const std::exception& error) noexcept;
// The message as the error dialog shows it: a full stop is appended when the last character has
// a higher code than the full stop.
std::string MessageWithFullStop(const std::string& message);
