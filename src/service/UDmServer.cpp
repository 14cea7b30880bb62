#include "service/UDmServer.h"

#include <memory>

#include "data/HimSelection.h"
#include "data/UDbClasses.h"
#include "platform/json/TJSON.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnicodeText.h"

namespace {

// A parameter the route declares; the REST layer adds every declared one the request lacks.
const TJSONParam& RequestParam(const TDWParams& params, const char* name) {
  const TJSONParam* param = params.ItemsString(name);
  if (!param) throw Exception(std::string("Request parameter '") + name + "' not found");
  return *param;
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
  // Stored settings that nothing reads: AccessTag stays empty (no access tag is checked), and
  // every event's JsonMode below is jmPureJSON, the only mode there is (Result is the whole
  // reply body).
  api.AccessTag = "";
  api.Events = {
      {"ver",
       crAll,
       TJsonMode::jmPureJSON,
       {},
       Bind(this, &TDMServer::apiEventsverReplyEventByType),
       /*Lane=*/{}},
      {"tovrel",
       crGet,
       TJsonMode::jmPureJSON,
       {},
       Bind(this, &TDMServer::apiEventstovrelReplyEventByType),
       kAsutpLane},
      {"dynmnlz",
       crAll,
       TJsonMode::jmPureJSON,
       {},
       Bind(this, &TDMServer::apiEventsdynmnlzReplyEventByType),
       kAsutpLane},
      {"him",
       crAll,
       TJsonMode::jmPureJSON,
       {{"days", "0"}, {"type", "all"}, {"rowstart", "0"}, {"rowend", "10"}, {"npl", "0"}},
       Bind(this, &TDMServer::apiEventshimReplyEventByType),
       kHimLane},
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
  Result = RequireConverter(RequireDataModule().JsonCnv, "JsonCnv").GetData()->ToJSON();
}

void TDMServer::apiEventsdynmnlzReplyEventByType(TDWParams&, std::string& Result, TRequestType,
                                                 int&, const TStringList& RequestHeader) {
  host_.AddLogToMemo(RequestHeader);
  Result = RequireConverter(RequireDataModule().JsonMnlz, "JsonMnlz").GetData()->ToJSON();
}

void TDMServer::apiEventshimReplyEventByType(TDWParams& Params, std::string& Result, TRequestType,
                                             int&, const TStringList& RequestHeader) {
  host_.AddLogToMemo(RequestHeader);
  IQueryToJson& converter = RequireConverter(RequireDataModule().JsonHim, "JsonHim");
  // The converter applies the selection to its query and refreshes in one turn: no other
  // request's selection slips in between. The snapshot it returns is turned into text here,
  // after the turn.
  Result = converter.GetData(PrepareHimQuery(Params))->ToJSON();
}

HimSelection TDMServer::PrepareHimQuery(const TDWParams& Params) {
  std::string rowStart = RequestParam(Params, "rowstart").AsString();
  std::string rowEnd = RequestParam(Params, "rowend").AsString();
  const int npl = RequestParam(Params, "npl").AsInteger();
  // "days" is read in day mode only: a heat-number request never fails on it.
  std::string days = HimSelection::IsHeatNumber(npl) ? "" : RequestParam(Params, "days").AsString();
  std::string type = UnicodeLower(RequestParam(Params, "type").AsString());
  return HimSelection::Of(npl, std::move(days), std::move(type), std::move(rowStart),
                          std::move(rowEnd));
}
