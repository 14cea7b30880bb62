#pragma once
// What the route handlers need of the program's main window: the request log and the version
// text. The window implements it; tests may supply their own. Both operations are called on
// connection threads, several at once, and must never wait for the window's thread.

#include <string>

#include "platform/rtl/TStringList.h"

class IServerHost {
 public:
  virtual ~IServerHost() = default;
  // Appends one request's log entries (timestamp line, then the request text). Only reads
  // RequestHeader, which stays the caller's.
  virtual void AddLogToMemo(const TStringList& RequestHeader) = 0;
  // "вер." followed by the executable's last-write date as DD.MM.YYYY, or the empty text when
  // that date cannot be read. Raises nothing.
  virtual std::string GetVersionDate() const = 0;
};
