#include "data/TAggrJson.h"

#include "platform/db/TOraQuery.h"
#include "platform/db/TOraSession.h"

TAggrJson::~TAggrJson() = default;

void TAggrJson::Create() {
  SetData(TJSONArray());
  QueryToJson();
}

void TAggrJson::RefreshData() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!Session->Connected()) Session->Connect();
  Query->Close();
  Query->Open();
  QueryToJson();
}

std::shared_ptr<const TJSONArray> TAggrJson::GetData() {
  std::shared_ptr<const TJSONArray> data;
  refreshes_.Run([this, &data] {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    RefreshData();
    data = FData;
  });
  return data;
}

std::shared_ptr<const TJSONArray> TAggrJson::QueryToJson() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!OpenQuery()) return nullptr;
  FillData();
  return FData;
}

std::shared_ptr<const TJSONArray> TAggrJson::Data() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return FData;
}

void TAggrJson::SetData(TJSONArray data) {
  auto next = std::make_shared<const TJSONArray>(std::move(data));
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FData = std::move(next);
}

bool TAggrJson::OpenQuery() {
  try {
    if (!Session->Connected()) Session->Connect();
    if (!Query->Active()) Query->Open();
    return true;
  } catch (...) {
    return false;
  }
}
