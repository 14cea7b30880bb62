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

#include "data/HimSelection.h"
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

  // The selection of a "him" request (HimSelection.h): heat-number mode for an npl from 100000
  // to 399999, otherwise day mode with "days"; the type lower-cased by the host's casing rules;
  // the row range as sent. The chemistry converter applies it to DM->qHim in its GetData turn,
  // binding every value. Touches no shared state. Throws EConvertError "'<text>' is not a valid
  // integer value" when npl is no integer (nothing is selected or run then).
  HimSelection PrepareHimQuery(const TDWParams& Params);

 private:
  IServerHost& host_;
};
