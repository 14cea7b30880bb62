#pragma once
// Failures of the database engine, by kind.

#include <string>

#include "platform/rtl/Exceptions.h"

// The database stayed locked by another connection (a writer inside its transaction) for longer
// than the session's busy timeout.
DYN_DECLARE_EXCEPTION(EOraBusyError, EOraError);

// Throws EOraBusyError with message for the engine's busy and locked result codes (primary or
// extended), EOraError with message for every other code.
[[noreturn]] void ThrowEngineError(int resultCode, const std::string& message);
