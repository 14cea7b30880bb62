#pragma once
// The server-method module: the REST server creates one TDMServer per request, runs the reply
// handler of the event the request names and frees the module before the reply is written.
//
// The events component `api` answers four routes:
//   "ver"     (every method)  {"Версия": "<version text>"}
//   "tovrel"  (GET only)      the converter units' array
//   "dynmnlz" (every method)  the casting units' array
//   "him"     (every method)  the chemistry analyses selected by days/type/rowstart/rowend/npl
// Every handler logs the request through the host first, then sets the reply text. The data
// handlers reach the data module through the global DM; an exception becomes a 500 reply.

#include <string>
#include <vector>

#include "platform/rest/TDWParams.h"
#include "platform/rest/TDWServerEvents.h"
#include "platform/rest/TServerMethodDataModule.h"
#include "platform/rtl/TStringList.h"
#include "service/IServerHost.h"

class TDMServer : public TServerMethodDataModule {
 public:
  // The lanes of the events (TDWEvent::Lane), one per database session: "tovrel" and "dynmnlz"
  // share the process-control session and so one lane; "him" has the laboratory session's.
  // "ver" touches no database and runs on the thread that read the request.
  static constexpr const char* kAsutpLane = "DBAsutp";
  static constexpr const char* kHimLane = "DBHim";

  // host (the main window) must outlive the module; the server's method class binds it.
  explicit TDMServer(IServerHost& host);

  std::string ClassName() const override { return "TDMServer"; }
  std::vector<const TDWServerEvents*> EventsComponents() const override { return {&api}; }

  // The events component with the four events, their routes and "him"'s declared parameters.
  TDWServerEvents api;

  void apiEventsverReplyEventByType(TDWParams& Params, std::string& Result,
                                    TRequestType RequestType, int& StatusCode,
                                    const TStringList& RequestHeader);
  void apiEventstovrelReplyEventByType(TDWParams& Params, std::string& Result,
                                       TRequestType RequestType, int& StatusCode,
                                       const TStringList& RequestHeader);
  void apiEventsdynmnlzReplyEventByType(TDWParams& Params, std::string& Result,
                                        TRequestType RequestType, int& StatusCode,
                                        const TStringList& RequestHeader);
  void apiEventshimReplyEventByType(TDWParams& Params, std::string& Result,
                                    TRequestType RequestType, int& StatusCode,
                                    const TStringList& RequestHeader);

  // Writes a "him" request's selection into DM->qHim: binds rowStart and rowEnd, rewrites SQL
  // line 4 (heat-number filter for npl 100000..399999, otherwise the day window with days
  // bound) and line 5 (sample-type filter, or none for "all"). Runs as the selection of a
  // JsonHim GetData turn (see IQueryToJson), so no other request uses qHim meanwhile.
  // Throws EConvertError when npl is no integer; the row range is already set then.
  void PrepareHimQuery(const TDWParams& Params);

 private:
  IServerHost& host_;
};
