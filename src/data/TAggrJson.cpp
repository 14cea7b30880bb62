#include "data/TAggrJson.h"

#include "platform/db/TOraQuery.h"
#include "platform/db/TOraSession.h"
#include "platform/rtl/Exceptions.h"

TAggrJson::~TAggrJson() = default;

void TAggrJson::Create() {
  std::lock_guard lock(mutex_);
  SetData(TJSONArray());
  QueryToJsonLocked();
}

void TAggrJson::RefreshData() {
  std::lock_guard lock(mutex_);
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
  std::shared_ptr<const TJSONArray> data;
  turns_.Run([this, select, &data] {
    std::lock_guard lock(mutex_);
    if (select) ApplySelection(*select);
    RefreshLocked();
    data = FData;
  });
  return data;
}

std::shared_ptr<const TJSONArray> TAggrJson::QueryToJson() {
  std::lock_guard lock(mutex_);
  return QueryToJsonLocked();
}

std::shared_ptr<const TJSONArray> TAggrJson::Data() const {
  std::lock_guard lock(mutex_);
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
