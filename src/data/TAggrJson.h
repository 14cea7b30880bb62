#pragma once
// The common base of the query-to-JSON converters: owns the current array, connects the session
// when it reports itself not connected, (re)opens the query and runs the converter's builder.
//
// Ownership: Session and Query belong to the data module and outlive the converter; the array
// is shared with callers as an immutable snapshot, so a later refresh only drops the
// converter's own reference to it.
//
// Thread safety: refreshes of one converter are serialized by its own lock (GetData holds it
// from the refresh until it has taken the new snapshot); different converters refresh at once.
// GetData's refreshes run one at a time in order of arrival, mostly on the thread of one of the
// callers while the others wait; those waiting while a refresh failed on a database locked by a
// writer fail at once with that failure (see SerialCombiner).

#include <memory>
#include <mutex>

#include "data/SerialCombiner.h"
#include "data/UDbClasses.h"
#include "platform/json/TJSON.h"

class TOraQuery;
class TOraSession;

class TAggrJson : public IQueryToJson {
 public:
  ~TAggrJson() override;  // Destroy: drops the converter's reference to its array
  TAggrJson(const TAggrJson&) = delete;
  TAggrJson& operator=(const TAggrJson&) = delete;

  // Connects the session when it is not connected, closes and reopens the query, then builds.
  // Nothing is protected: every failure passes to the caller and the previous array stays.
  void RefreshData() override;
  // RefreshData, then the array it built; the refresh may run on another caller's thread.
  std::shared_ptr<const TJSONArray> GetData() override;

  // Opens the query where needed (protected: a failure gives a null result and no build), then
  // runs the builder and returns the new array. Builder failures pass to the caller.
  std::shared_ptr<const TJSONArray> QueryToJson();

  // The current array, without refreshing.
  std::shared_ptr<const TJSONArray> Data() const;

 protected:
  // Session and Query stay unset here: the converter's constructor sets them and then calls
  // Create as its last step.
  TAggrJson() = default;

  // The base constructor's work: an empty array, then one QueryToJson whose connect or open
  // failure is swallowed. A builder failure passes out (and so fails the converter's
  // construction).
  void Create();

  // The builder: builds a new array from the query's rows, starting on its current row (the
  // first, right after the open), and installs it with SetData. On failure it throws and
  // installs nothing, so the previous array stays.
  virtual void FillData() = 0;

  // Replaces the current array; callers holding the previous one keep it alive.
  void SetData(TJSONArray data);

  TOraSession* Session = nullptr;  // not owned; set before Create, never changed
  TOraQuery* Query = nullptr;      // not owned; runs on Session

 private:
  // Connects and opens where needed; false when either raised (the error is discarded).
  bool OpenQuery();

  mutable std::recursive_mutex lock_;  // serializes refreshes and guards FData
  SerialCombiner refreshes_;           // GetData's refreshes, in order of arrival
  std::shared_ptr<const TJSONArray> FData;
};
