/*
 * Keeps the current turn in a thread-local pointer; each ScopedQueueTurn sets it and restores the
 * earlier one, so nested scopes unwind in reverse order.
 */
#include "platform/rtl/QueueTurn.h"

namespace {

thread_local QueueTurn* currentTurn = nullptr;

}  // namespace

QueueTurn* CurrentQueueTurn() { return currentTurn; }

CancellationToken* CurrentCancellation() {
  return currentTurn ? &currentTurn->Cancellation() : nullptr;
}

ScopedQueueTurn::ScopedQueueTurn(QueueTurn& turn) : previous_(currentTurn) { currentTurn = &turn; }

ScopedQueueTurn::~ScopedQueueTurn() { currentTurn = previous_; }
