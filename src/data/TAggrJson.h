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
// with it held. The server calls GetData from the lane of the converter's database (Lane.h),
// so its calls come one at a time in order of arrival and take the mutex uncontended; the mutex
// keeps other callers (start-up, tests) safe. Different converters refresh at once.
//
// A locked database: a refresh that fails because a writer holds the database reports the
// failure to its lane (QueueTurn::FailQueued), and every GetData that was queued on that lane
// at that moment fails at its turn with the same message and engine code without running its
// selection or its query; each would otherwise wait out the busy timeout in turn. Later calls
// try the database again.

#include <memory>

#include "data/IQueryToJson.h"
#include "platform/json/TJSON.h"
#include "platform/rtl/Mutex.h"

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
  // RefreshData, then the array it built; fails at once with the busy failure the current lane
  // turn inherited, if any (above).
  std::shared_ptr<const TJSONArray> GetData() override;
  // The same with select applied first (see IQueryToJson), with the mutex held.
  std::shared_ptr<const TJSONArray> GetData(const Selection& select) override;

  // Opens the query where needed (protected: a failure gives a null result and no build), then
  // runs the builder and returns the new array. Builder failures pass to the caller.
  std::shared_ptr<const TJSONArray> QueryToJson();

  // The current array, without refreshing.
  std::shared_ptr<const TJSONArray> Data() const EXCLUDES(mutex_);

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

  // Replaces the current array; callers holding the previous one keep it alive. Called only by
  // FillData, which this base calls only with the mutex held (the builders' overrides carry no
  // lock annotation, so the analysis cannot follow that call).
  void SetData(TJSONArray data) NO_THREAD_SAFETY_ANALYSIS;

  TOraSession* Session = nullptr;  // not owned; set before Create, never changed
  TOraQuery* Query = nullptr;      // not owned; runs on Session

 private:
  // GetData's turn: the inherited busy failure, or the selection when there is one, the
  // refresh and the snapshot.
  std::shared_ptr<const TJSONArray> Turn(const Selection* select) EXCLUDES(mutex_);
  // RefreshData's work.
  void RefreshLocked() REQUIRES(mutex_);
  // QueryToJson's work.
  std::shared_ptr<const TJSONArray> QueryToJsonLocked() REQUIRES(mutex_);
  // Connects and opens where needed; false when either raised (the error is discarded).
  bool OpenQueryLocked() REQUIRES(mutex_);

  mutable Mutex mutex_;  // guards the query's use and FData
  std::shared_ptr<const TJSONArray> FData GUARDED_BY(mutex_);
};
