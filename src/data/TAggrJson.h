#pragma once
// The common base of the query-to-JSON converters: owns the current array, connects the session
// when it reports itself not connected, (re)opens the query and runs the converter's builder.
//
// Ownership: Session and Query belong to the data module and outlive the converter; the array
// is shared with callers as an immutable snapshot, so a later refresh only drops the
// converter's own reference to it.
//
// Thread safety: one mutex guards the converter's state (the use of its query and session, and
// the array); every public member takes it once, and the private ...Locked helpers do the work
// with it held. GetData's turns (selection, refresh, taking the snapshot) run one at a time in
// order of arrival, mostly on the thread of one of the callers while the others wait, and take
// the mutex uncontended; those waiting while a refresh failed on a database locked by a writer
// fail at once with that failure (see SerialCombiner). Different converters refresh at once.

#include <memory>
#include <mutex>

#include "data/IQueryToJson.h"
#include "data/SerialCombiner.h"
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
  // A turn of the queue: RefreshData, then the array it built. The turn may run on another
  // caller's thread.
  std::shared_ptr<const TJSONArray> GetData() override;
  // The same turn with select applied first (see IQueryToJson), with the mutex held.
  std::shared_ptr<const TJSONArray> GetData(const Selection& select) override;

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
  // installs nothing, so the previous array stays. Called only by this base, with the mutex
  // held.
  virtual void FillData() = 0;

  // Applies a request's selection to Query, in GetData's turn with the mutex held. This base
  // takes no selection and raises EDatabaseError; the chemistry converter overrides it.
  virtual void ApplySelection(const Selection& select);

  // Replaces the current array; callers holding the previous one keep it alive. REQUIRES: the
  // mutex held (FillData calls it).
  void SetData(TJSONArray data);

  TOraSession* Session = nullptr;  // not owned; set before Create, never changed
  TOraQuery* Query = nullptr;      // not owned; runs on Session

 private:
  // GetData's turn: the selection when there is one, the refresh, the snapshot.
  std::shared_ptr<const TJSONArray> Turn(const Selection* select);
  // RefreshData's work. REQUIRES: mutex_ held.
  void RefreshLocked();
  // QueryToJson's work. REQUIRES: mutex_ held.
  std::shared_ptr<const TJSONArray> QueryToJsonLocked();
  // Connects and opens where needed; false when either raised (the error is discarded).
  // REQUIRES: mutex_ held.
  bool OpenQueryLocked();

  mutable std::mutex mutex_;                // guards the query's use and FData
  SerialCombiner turns_;                    // GetData's turns, in order of arrival
  std::shared_ptr<const TJSONArray> FData;  // guarded by mutex_
};
