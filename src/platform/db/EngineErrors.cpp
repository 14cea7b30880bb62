#include "platform/db/EngineErrors.h"

#include <sqlite3.h>

void ThrowEngineError(int resultCode, const std::string& message) {
  const int primary = resultCode & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw EOraBusyError(message);
  throw EOraError(message);
}
