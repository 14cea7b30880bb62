#pragma once
// The data module and the query-to-JSON converters.
//
// TDM owns the two database sessions and the three queries; its converters re-run a query on
// every GetData and rebuild their JSON array from the fresh rows. One TDM exists for the whole
// run, reachable through the global DM.

#include <memory>
#include <mutex>

#include "data/SerialCombiner.h"
#include "data/Settings.h"
#include "platform/db/TOraQuery.h"
#include "platform/db/TOraSession.h"
#include "platform/json/TJSON.h"

// The converter interface.
class IQueryToJson {
 public:
  virtual ~IQueryToJson() = default;
  // Runs the query again and rebuilds the array. Every failure (connect, close, open, build)
  // passes to the caller with the database layer's message; the previous array stays.
  virtual void RefreshData() = 0;
  // Refreshes, then returns the new array: an immutable snapshot that stays valid for as long
  // as the caller holds it, whatever later refreshes do.
  virtual std::shared_ptr<const TJSONArray> GetData() = 0;
};

class TDM {
 public:
  // Loads the module: sets DM to this module first, configures the sessions from settings (a
  // relative Server folder is fixed against the current directory now) and the queries with
  // their stored SQL, then connects DBAsutp and then DBHim
  // (DBHim is not tried when DBAsutp fails; a failed connect throws with the layer's message and
  // DM is null again), then runs DataModuleCreate. An exception that leaves DataModuleCreate
  // goes to the application's exception handler and the module is created all the same.
  explicit TDM(const TSettings& settings = TSettings());
  ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  TOraSession DBAsutp;
  TOraQuery qDynMnlz;
  TOraQuery qTovrel;
  TOraSession DBHim;
  TOraQuery qHim;

  // Empty until DataModuleCreate fills them; hold the only lasting references to the
  // converters.
  std::shared_ptr<IQueryToJson> JsonMnlz;
  std::shared_ptr<IQueryToJson> JsonCnv;
  std::shared_ptr<IQueryToJson> JsonHim;

  // Creates the converters in the order JsonCnv, JsonMnlz, JsonHim.
  void DataModuleCreate();

  // Held by whoever uses qHim from its selection (PrepareHimQuery) until its array has been
  // turned into text, so that no other selection slips in between.
  std::mutex& HimLock() { return himLock_; }
  // "him" requests run here one at a time in order of arrival, each a job that takes HimLock
  // (see SerialCombiner: a job that fails on the locked laboratory database fails the waiting
  // ones).
  SerialCombiner& HimTurns() { return himTurns_; }

  const TSettings& Settings() const { return settings_; }

 private:
  TSettings settings_;
  std::mutex himLock_;
  SerialCombiner himTurns_;
};

// The data module; set by TDM's constructor, null again when construction fails.
extern TDM* DM;

// The data module, or an EDatabaseError when none is loaded.
TDM& RequireDataModule();

// The converter behind a data module field, or an EDatabaseError naming the field when it is
// empty (its construction failed at start-up).
IQueryToJson& RequireConverter(const std::shared_ptr<IQueryToJson>& field, const char* name);
