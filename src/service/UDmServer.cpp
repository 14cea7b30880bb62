#include "service/UDmServer.h"

#include <memory>
#include <mutex>

#include "data/UDbClasses.h"
#include "platform/json/TJSON.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnicodeText.h"
#include "service/HimSelection.h"

namespace {

// The data module, or an error reply when start-up left none.
TDM& DataModule() {
  if (!DM) throw EDatabaseError("The data module is not loaded");
  return *DM;
}

// A parameter the route declares; the REST layer adds every declared one the request lacks.
const TJSONParam& RequestParam(const TDWParams& params, const char* name) {
  const TJSONParam* param = params.ItemsString(name);
  if (!param) throw Exception(std::string("Request parameter '") + name + "' not found");
  return *param;
}

std::string ArrayText(IQueryToJson& converter) {
  std::shared_ptr<const TJSONArray> data = converter.GetData();
  return data->ToJSON();
}

// Binds a handler member of TDMServer as the event's reply handler.
template <typename Handler>
TDWReplyEventByType Bind(TDMServer* module, Handler handler) {
  return [module, handler](TDWParams& params, std::string& result, TRequestType requestType,
                           int& statusCode, const TStringList& requestHeader) {
    (module->*handler)(params, result, requestType, statusCode, requestHeader);
  };
}

}  // namespace

TDMServer::TDMServer(IServerHost& host) : host_(host) {
  api.Name = "api";
  api.Events = {
      {"ver",
       crAll,
       TJsonMode::jmPureJSON,
       {},
       Bind(this, &TDMServer::apiEventsverReplyEventByType),
       /*NeverWaits=*/true},
      {"tovrel",
       crGet,
       TJsonMode::jmPureJSON,
       {},
       Bind(this, &TDMServer::apiEventstovrelReplyEventByType)},
      {"dynmnlz",
       crAll,
       TJsonMode::jmPureJSON,
       {},
       Bind(this, &TDMServer::apiEventsdynmnlzReplyEventByType)},
      {"him",
       crAll,
       TJsonMode::jmPureJSON,
       {{"days", "0"}, {"type", "all"}, {"rowstart", "0"}, {"rowend", "10"}, {"npl", "0"}},
       Bind(this, &TDMServer::apiEventshimReplyEventByType)},
  };
}

void TDMServer::apiEventsverReplyEventByType(TDWParams&, std::string& Result, TRequestType, int&,
                                             const TStringList& RequestHeader) {
  host_.AddLogToMemo(RequestHeader);
  // Written by hand, with its one blank: the version text holds only "вер.", digits and stops.
  Result = "{\"Версия\": \"" + host_.GetVersionDate() + "\"}";
}

void TDMServer::apiEventstovrelReplyEventByType(TDWParams&, std::string& Result, TRequestType, int&,
                                                const TStringList& RequestHeader) {
  host_.AddLogToMemo(RequestHeader);
  Result = ArrayText(RequireConverter(DataModule().JsonCnv, "JsonCnv"));
}

void TDMServer::apiEventsdynmnlzReplyEventByType(TDWParams&, std::string& Result, TRequestType,
                                                 int&, const TStringList& RequestHeader) {
  host_.AddLogToMemo(RequestHeader);
  Result = ArrayText(RequireConverter(DataModule().JsonMnlz, "JsonMnlz"));
}

void TDMServer::apiEventshimReplyEventByType(TDWParams& Params, std::string& Result, TRequestType,
                                             int&, const TStringList& RequestHeader) {
  host_.AddLogToMemo(RequestHeader);
  TDM& dm = DataModule();
  // Requests run one at a time in order of arrival, each holding the lock from its selection to
  // its text, so no other selection slips in; the job may run on another request's thread.
  dm.HimTurns().Run([this, &dm, &Params, &Result] {
    std::lock_guard lock(dm.HimLock());
    PrepareHimQuery(Params);
    Result = ArrayText(RequireConverter(dm.JsonHim, "JsonHim"));
  });
}

void TDMServer::PrepareHimQuery(const TDWParams& Params) {
  TOraQuery& query = DataModule().qHim;
  query.ParamByName("rowstart").SetAsString(RequestParam(Params, "rowstart").AsString());
  query.ParamByName("rowend").SetAsString(RequestParam(Params, "rowend").AsString());
  const int npl = RequestParam(Params, "npl").AsInteger();
  if (him_selection::IsHeatNumber(npl)) {
    query.SQL().Put(him_selection::kFilterLine, him_selection::HeatLine(npl));
  } else {
    query.SQL().Put(him_selection::kFilterLine, him_selection::kDayLine);
    query.ParamByName("days").SetAsString(RequestParam(Params, "days").AsString());
  }
  const std::string type = UnicodeLower(RequestParam(Params, "type").AsString());
  query.SQL().Put(him_selection::kTypeLine, him_selection::TypeLine(type));
}
