/*
 * Maps engine result codes to exception kinds and tells failure kinds apart. Masking with 0xff
 * reduces an extended code to its primary code.
 */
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

bool IsStaleSchemaFailure(int resultCode, std::string_view message) {
  if ((resultCode & 0xff) == SQLITE_SCHEMA) return true;
  if ((resultCode & 0xff) != SQLITE_ERROR) return false;
  // Only these two message prefixes count; any other SQLITE_ERROR message is not taken as a stale
  // schema.
  return message.starts_with("no such table: ") || message.starts_with("no such column: ");
}

// Compares the full extended code, unmasked, so other read-only codes do not match.
bool IsHotJournalFailure(int resultCode) { return resultCode == SQLITE_READONLY_ROLLBACK; }
