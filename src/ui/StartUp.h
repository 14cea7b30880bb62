#pragma once
// Pieces of the program's start-up: the guard that turns any exception of the start-up into the
// "Application Error" report and exit code 1, and the lines a run without a display prints
// before it listens.

#include <functional>
#include <string>
#include <vector>

#include "data/Settings.h"

// Exit code of a start-up that failed.
inline constexpr int kStartUpFailedExitCode = 1;

// Runs sequence and returns its exit code. An exception that leaves it, of any type, is shown
// as the failed start-up's "Application Error" report (ShowApplicationError) and gives
// kStartUpFailedExitCode; nothing escapes to std::terminate.
int RunStartUp(const std::function<int()>& sequence);

// The lines that tell an operator what a run without a display started with: the caption with
// the version text, the settings file read (its path as given) or "built-in settings", and the
// two database folders with the accounts the sessions log into.
std::vector<std::string> StartUpLines(const std::string& caption, const TSettings& settings);

// What a run without a display prints on standard error, after the error itself, when the port
// cannot be opened at start: there is no window to open it from later, so the program ends.
std::string PortNotOpenedText(int port);
