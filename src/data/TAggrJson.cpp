#include "data/TAggrJson.h"

#include <string>

#include "platform/db/EngineErrors.h"
#include "platform/db/TOraQuery.h"
#include "platform/db/TOraSession.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/QueueTurn.h"

namespace {

// Throws the busy failure a queued request inherited from the refresh that met the locked
// database: a failure of its own, with the same message and engine code (a rethrown copy would
// share its message's buffer with every other request that inherited it).
void ThrowInherited(const std::exception_ptr& inherited) {
  try {
    std::rethrow_exception(inherited);
  } catch (const EOraBusyError& failure) {
    throw EOraBusyError(std::string(failure.what()), failure.ResultCode());
  }
}

}  // namespace

TAggrJson::~TAggrJson() = default;

void TAggrJson::Create() {
  MutexLock lock(mutex_);
  SetData(TJSONArray());
  QueryToJsonLocked();
}

void TAggrJson::RefreshData() {
  MutexLock lock(mutex_);
  RefreshLocked();
}

std::shared_ptr<const TJSONArray> TAggrJson::GetData() { return Turn(nullptr); }

std::shared_ptr<const TJSONArray> TAggrJson::GetData(const Selection& select) {
  return Turn(&select);
}

void TAggrJson::ApplySelection(const Selection&) {
  throw EDatabaseError("This converter takes no selection");
}

std::shared_ptr<const TJSONArray> TAggrJson::Turn(const Selection* select) {
  QueueTurn* turn = CurrentQueueTurn();
  if (turn != nullptr && turn->InheritedFailure()) ThrowInherited(turn->InheritedFailure());
  MutexLock lock(mutex_);
  if (select) ApplySelection(*select);
  try {
    RefreshLocked();
  } catch (const EOraBusyError&) {
    if (turn != nullptr) turn->FailQueued(std::current_exception());
    throw;
  }
  return FData;
}

std::shared_ptr<const TJSONArray> TAggrJson::QueryToJson() {
  MutexLock lock(mutex_);
  return QueryToJsonLocked();
}

std::shared_ptr<const TJSONArray> TAggrJson::Data() const {
  MutexLock lock(mutex_);
  return FData;
}

void TAggrJson::SetData(TJSONArray data) {
  FData = std::make_shared<const TJSONArray>(std::move(data));
}

void TAggrJson::RefreshLocked() {
  if (!Session->Connected()) Session->Connect();
  Query->Close();
  Query->Open();
  FillData();  // the session and the query were just found open: no second check
}

std::shared_ptr<const TJSONArray> TAggrJson::QueryToJsonLocked() {
  if (!OpenQueryLocked()) return nullptr;
  FillData();
  return FData;
}

bool TAggrJson::OpenQueryLocked() {
  try {
    if (!Session->Connected()) Session->Connect();
    if (!Query->Active()) Query->Open();
    return true;
  } catch (...) {
    return false;
  }
}
