#pragma once
// The program's two error dialogs. Where Qt runs without a screen (platform "offscreen" or
// "minimal") the text goes to standard error instead, so a headless run never blocks on a
// modal box.

#include <cstdint>
#include <exception>
#include <string>

// True when no QGuiApplication exists or its platform has no screen to show a box on.
bool IsHeadless();

// The application's title: the executable's file name.
std::string ApplicationTitle();

// The application's error dialog for an exception that left a creation handler or a window
// message: the message as ErrorDialogMessage ends it, the application's
// title, a stop icon, one OK button. Suits SetApplicationExceptionHandler. Called from another
// thread than the window's, it writes to standard error as well.
void ShowErrorDialog(const std::exception& error);

// The class name that the start-up failure text names: Exception::ClassName for the system's
// exceptions, the demangled type name for any other.
std::string ExceptionClassName(const std::exception& error);

// "Exception <class> in module <module> at <offset>.\n<message>\n", the offset in upper-case
// hexadecimal, 16 digits; the message ended as StartUpFailureMessage ends it.
std::string ApplicationErrorText(const std::string& className, const std::string& moduleName,
                                 std::uintptr_t offset, const std::string& message);

// The last-chance report of a failed start-up: the text above in a task-modal box titled
// "Application Error" with a stop icon and one OK button. offset is a code address of the
// failure relative to the executable's start.
void ShowApplicationError(const std::exception& error, std::uintptr_t offset);
