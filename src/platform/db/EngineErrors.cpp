#include "platform/db/EngineErrors.h"

#include <sqlite3.h>

void ThrowEngineError(int resultCode, const std::string& message) {
  const int primary = resultCode & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw EOraBusyError(message, resultCode);
  throw EOraError(message, resultCode);
}

bool IsConnectionFailure(int resultCode) {
  switch (resultCode & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return true;
    default:
      return false;
  }
}
