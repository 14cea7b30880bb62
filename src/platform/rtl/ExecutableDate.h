#pragma once
// The running executable and the last-write date of a file, as the version text needs them.

#include <optional>
#include <string>

// The full path of the running executable with symbolic links resolved; empty when the system
// cannot tell it.
std::string ExecutablePath();

// The file name of the running executable without its folder; empty when unknown.
std::string ExecutableFileName();

// The last-write date of the file at path, in local time, as "DD.MM.YYYY" (two-digit day and
// month, four-digit year, literal full stops). A symbolic link gives the date of the file it
// points to. Empty when the path names no file, names a folder or cannot be examined.
std::optional<std::string> FileLastWriteDate(const std::string& path);
