#pragma once
// Failures of the database engine, by kind. Each exception carries the engine's result code of
// its failure (EOraError::ResultCode); callers decide from that code, never from the code the
// connection reports later (another thread's statement may have replaced it by then).

#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"

// The database stayed locked by another connection (a writer inside its transaction) for longer
// than the session's busy timeout.
DYN_DECLARE_EXCEPTION(EOraBusyError, EOraError);

// Throws EOraBusyError for the engine's busy and locked result codes (primary or extended),
// EOraError for every other code; either carries message and resultCode.
[[noreturn]] void ThrowEngineError(int resultCode, const std::string& message);

// True for the engine's result codes that mean the connection itself is no longer usable (the
// file vanished, was replaced or is unreadable).
bool IsConnectionFailure(int resultCode);

// True for the failures of a connection whose schema may no longer match its files: a table or
// column the statement names is missing, or the schema changed under the statement. A file
// rewritten in place gives them, and a connection may go on giving them once the file is back (one
// that read the file while it was empty keeps the empty schema); a fresh connection reads the
// files as they are.
bool IsStaleSchemaFailure(int resultCode, std::string_view message);

// True for the engine's code of a read-only connection that found a hot journal beside a
// database file (a writer's interrupted transaction), which it may not roll back itself.
bool IsHotJournalFailure(int resultCode);
