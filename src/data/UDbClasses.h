#pragma once
// The data module TDM.
//
// TDM owns the two database sessions and the three queries, and holds the three converters
// behind their interface (IQueryToJson.h); a converter re-runs its query on every GetData and
// rebuilds its JSON array from the fresh rows. One TDM exists for the whole
// run, reachable through the global DM.

#include <memory>

#include "data/IQueryToJson.h"
#include "data/Settings.h"
#include "platform/db/TOraQuery.h"
#include "platform/db/TOraSession.h"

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
  // converters. A "him" request rewrites qHim's selection inside JsonHim's GetData turn, so no
  // other request's selection slips in between its selection and its refresh.
  std::shared_ptr<IQueryToJson> JsonMnlz;
  std::shared_ptr<IQueryToJson> JsonCnv;
  std::shared_ptr<IQueryToJson> JsonHim;

  // Creates the converters in the order JsonCnv, JsonMnlz, JsonHim.
  void DataModuleCreate();

  const TSettings& Settings() const { return settings_; }

 private:
  TSettings settings_;
};

// The data module; set by TDM's constructor, null again when construction fails.
extern TDM* DM;

// The data module, or an EDatabaseError when none is loaded.
TDM& RequireDataModule();
