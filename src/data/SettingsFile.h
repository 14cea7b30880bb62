#pragma once
// The bytes of the settings file, read so that no file can block, crash or exhaust the start-up:
// only a regular file is read (a FIFO, a device, a folder or a symbolic link to nothing is an
// error naming the path), and at most kSettingsFileMaxBytes of it.

#include <cstddef>
#include <optional>
#include <string>

// The most bytes a settings file may hold.
inline constexpr std::size_t kSettingsFileMaxBytes = 1024 * 1024;

// Throws ESettingsError with the text "Settings file "<path>": <problem>".
[[noreturn]] void FailSettings(const std::string& path, const std::string& problem);

// The content of the regular file at path; nullopt when nothing exists at path itself (a
// symbolic link whose target is missing does exist, and is an error). Opens without blocking
// (O_NONBLOCK; what the descriptor is, is checked on the descriptor itself), so a FIFO put in
// its place cannot hold up the start. Throws ESettingsError (FailSettings) when the file cannot
// be opened or read, is no regular file, or holds more than kSettingsFileMaxBytes.
std::optional<std::string> ReadSettingsFile(const std::string& path);
