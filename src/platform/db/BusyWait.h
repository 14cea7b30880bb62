#pragma once
// How a database wait yields to the closing of the server.
//
// The busy handler: while another connection (a writer inside its transaction) holds a lock
// that a statement needs, the statement retries, sleeping at most kBusyStep at a time, for at
// most kBusyTimeout in all; it gives up at once (the statement fails as busy) when the
// cancellation token of the job running on the thread is cancelled (QueueTurn.h). The engine's
// own busy timeout could not be stopped: it sleeps out its time whatever happens, and an
// interrupt does not end it.
//
// The interrupt: while a statement steps, cancelling the current job's token interrupts it
// (sqlite3_interrupt), and the statement fails as interrupted at its next step.
//
// Thread safety: the busy handler runs on the thread that steps the statement and reads only
// that thread's current turn.

#include <chrono>
#include <optional>

#include "platform/rtl/Cancellation.h"

struct sqlite3;

// The longest a statement waits for a lock in all, and the longest of one sleep.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};
inline constexpr std::chrono::milliseconds kBusyStep{50};

// Installs the busy handler on a connection (in place of a busy timeout).
void InstallBusyWait(sqlite3* db);

// Interrupts the statements running on db when the current job's token is cancelled, for as
// long as it lives; does nothing when no job's turn is current. db must outlive it.
class InterruptOnCancel {
 public:
  explicit InterruptOnCancel(sqlite3* db);
  InterruptOnCancel(const InterruptOnCancel&) = delete;
  InterruptOnCancel& operator=(const InterruptOnCancel&) = delete;

 private:
  std::optional<CancellationToken::Registration> registration_;
};
