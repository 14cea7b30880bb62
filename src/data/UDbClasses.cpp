#include "data/UDbClasses.h"

#include <filesystem>
#include <string>

#include "data/StoredQueries.h"
#include "data/TJsonCnv.h"
#include "data/TJsonHim.h"
#include "data/TJsonMnlz.h"
#include "platform/rtl/ApplicationErrors.h"
#include "platform/rtl/Exceptions.h"

TDM* DM = nullptr;

namespace {

// The session's endpoint and account; a relative folder is fixed against the current directory
// now, so that a later change of directory does not move the database. Messages name the folder
// as the settings give it.
void ConfigureSession(TOraSession& session, const TSessionSettings& settings) {
  session.Server = std::filesystem::absolute(settings.Server).lexically_normal().string();
  session.ServerShown = settings.Server;
  session.Username = settings.Username;
}

void ConfigureReadOnlyQuery(TOraQuery& query, TOraSession& session,
                            const std::vector<std::string>& sql) {
  query.Session = &session;
  // Stored settings of the two process-control queries, kept as stored; nothing reads them:
  // every query refuses a statement that writes (StatementCache.h), and none has updates to
  // cache. qHim keeps both off.
  query.ReadOnly = true;
  query.CachedUpdates = true;
  query.SQL().Assign(sql);
}

}  // namespace

TDM::TDM(const TSettings& settings) : settings_(settings) {
  DM = this;
  try {
    ConfigureSession(DBAsutp, settings_.DBAsutp);
    ConfigureReadOnlyQuery(qDynMnlz, DBAsutp, DynMnlzSql());
    ConfigureReadOnlyQuery(qTovrel, DBAsutp, TovrelSql());
    ConfigureSession(DBHim, settings_.DBHim);
    qHim.Session = &DBHim;
    LoadHimQuery(qHim);
    DBAsutp.Connect();
    DBHim.Connect();
  } catch (...) {
    DM = nullptr;
    throw;
  }
  try {
    DataModuleCreate();
  } catch (const std::exception& error) {
    HandleException(error);
  }
}

TDM::~TDM() {
  // The converters go first: they refer to the queries and sessions below.
  JsonHim.reset();
  JsonMnlz.reset();
  JsonCnv.reset();
  if (DM == this) DM = nullptr;
}

void TDM::DataModuleCreate() {
  JsonCnv = std::make_shared<TJsonCnv>();
  JsonMnlz = std::make_shared<TJsonMnlz>();
  JsonHim = std::make_shared<TJsonHim>();
}

TDM& RequireDataModule() {
  if (!DM) throw EDatabaseError("The data module is not loaded");
  return *DM;
}
