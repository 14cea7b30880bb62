#include "service/UDmServer.h"

#include <cstddef>
#include <memory>

#include "data/StoredQueries.h"
#include "data/UDbClasses.h"
#include "platform/json/TJSON.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnicodeText.h"
#include "service/HimSelection.h"

namespace {

// A parameter the route declares; the REST layer adds every declared one the request lacks.
const TJSONParam& RequestParam(const TDWParams& params, const char* name) {
  const TJSONParam* param = params.ItemsString(name);
  if (!param) throw Exception(std::string("Request parameter '") + name + "' not found");
  return *param;
}

// Replaces a line of the query's SQL unless it holds that text already: every change of the
// list reads the whole text again for its parameters, and consecutive requests mostly write
// the lines they found.
void PutLine(TOraQuery& query, std::size_t index, const std::string& line) {
  if (query.SQL()[index] != line) query.SQL().Put(index, line);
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
  // The selection and the refresh are one turn of the converter: no other request's selection
  // slips in between. The snapshot it returns is turned into text here, after the turn.
  Result = converter.GetData([this, &Params] { PrepareHimQuery(Params); })->ToJSON();
}

void TDMServer::PrepareHimQuery(const TDWParams& Params) {
  TOraQuery& query = RequireDataModule().qHim;
  query.ParamByName("rowstart").SetAsString(RequestParam(Params, "rowstart").AsString());
  query.ParamByName("rowend").SetAsString(RequestParam(Params, "rowend").AsString());
  const int npl = RequestParam(Params, "npl").AsInteger();
  if (him_selection::IsHeatNumber(npl)) {
    PutLine(query, HimSelectionLine, him_selection::HeatLine(npl));
  } else {
    PutLine(query, HimSelectionLine, HimDayLine);
    query.ParamByName("days").SetAsString(RequestParam(Params, "days").AsString());
  }
  const std::string type = UnicodeLower(RequestParam(Params, "type").AsString());
  PutLine(query, HimTypeLine, him_selection::TypeLine(type));
}
