/*
 * A test module whose constructor registers events in two containers, "api" and "second". Each
 * event pairs a name, the accepted methods, optional defaults and an optional lane with a handler
 * that reports what it received. Static counters record how many instances were built and how many
 * are alive. A shared HandlerGate lets tests hold handlers inside a request: Close shuts it,
 * handlers block in Pass, WaitForWaiting watches how many are blocked, and Open releases them.
 */
#include "TestModule.h"

#include "platform/rtl/Exceptions.h"

std::atomic<int> TTestModule::liveInstances{0};
std::atomic<int> TTestModule::createdInstances{0};
HandlerGate TTestModule::gate;

void HandlerGate::Close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

// The flag is set under the lock, and waiters are woken after the lock is released.
void HandlerGate::Open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

void HandlerGate::Pass() {
  std::unique_lock lock(mutex_);
  // Counting and notifying before blocking lets WaitForWaiting see this caller. The wait gives up
  // after one minute even if the gate stays shut.
  ++waiting_;
  changed_.notify_all();
  changed_.wait_for(lock, std::chrono::minutes(1), [this] { return open_; });
  --waiting_;
}

bool HandlerGate::WaitForWaiting(int count, std::chrono::seconds wait) {
  std::unique_lock lock(mutex_);
  // Returns true once at least count callers are inside Pass, or false if the wait runs out first.
  return changed_.wait_for(lock, wait, [&] { return waiting_ >= count; });
}

namespace {

const char* MethodName(TRequestType type) {
  switch (type) {
    case TRequestType::rtGet:
      return "GET";
    case TRequestType::rtPost:
      return "POST";
    case TRequestType::rtPut:
      return "PUT";
    case TRequestType::rtPatch:
      return "PATCH";
    case TRequestType::rtDelete:
      return "DELETE";
  }
  // Reached only for a value outside the listed cases.
  return "?";
}

// "name=value\n" for every parameter, in list order.
void ListParams(TDWParams& params, std::string& result, TRequestType, int&, const TStringList&) {
  for (const auto& item : params.Items()) result += item.ParamName() + "=" + item.AsString() + "\n";
}

void ReplyMethod(TDWParams&, std::string& result, TRequestType type, int&, const TStringList&) {
  result = std::string("{\"method\":\"") + MethodName(type) + "\"}";
}

// Each item of the request text followed by "|".
void ListRequestHeader(TDWParams&, std::string& result, TRequestType, int&,
                       const TStringList& header) {
  for (const auto& line : header.Lines()) result += line + "|";
}

// Sets the status from "status" (when sent) and fails with the text of "message".
void Fail(TDWParams& params, std::string& result, TRequestType, int& status, const TStringList&) {
  // This partial result is set before the throw, but the routing tests expect the exception text
  // as the body instead.
  result = "partial";
  // The status changes only when the request sends a status item.
  if (const auto* code = params.ItemsString("status")) status = code->AsInteger();
  const auto* message = params.ItemsString("message");
  throw Exception(message ? message->AsString() : std::string());
}

void FailWithoutException(TDWParams&, std::string&, TRequestType, int&, const TStringList&) {
  // Throws an int rather than an exception, which the routing tests expect to become a 500 with
  // "{}".
  throw 42;
}

void ReadInteger(TDWParams& params, std::string& result, TRequestType, int&, const TStringList&) {
  result = std::to_string(params.ItemsString("n")->AsInteger());
}

void WaitAtGate(TDWParams&, std::string& result, TRequestType, int&, const TStringList&) {
  TTestModule::gate.Pass();
  result = "{\"passed\":\"yes\"}";
}

void ReplyCyrillic(TDWParams&, std::string& result, TRequestType, int&, const TStringList&) {
  result = "{\"Версия\": \"вер.31.12.2023\"}";
}

void ReplyLarge(TDWParams& params, std::string& result, TRequestType, int&, const TStringList&) {
  result.assign(static_cast<std::size_t>(params.ItemsString("size")->AsInteger()), 'x');
}

// Bundles one routed event. The defaults and the lane are empty unless given.
TDWEvent Event(std::string name, TDWRoutes routes, TDWReplyEventByType handler,
               std::vector<TDWParamDecl> declared = {}, std::string lane = {}) {
  TDWEvent event;
  event.Name = std::move(name);
  event.Lane = std::move(lane);
  event.Routes = routes;
  event.DWParams = std::move(declared);
  event.OnReplyEventByType = std::move(handler);
  return event;
}

}  // namespace

TTestModule::TTestModule() {
  // Both counters rise on construction, and only liveInstances falls again in the destructor.
  ++liveInstances;
  ++createdInstances;
  api.Name = "api";
  api.Events = {
      Event("ver", crAll, ReplyMethod),
      Event("tovrel", crGet, ReplyMethod),
      Event("writeonly", crPost | crDelete, ReplyMethod),
      Event("him", crAll, ListParams,
            {{"days", "0"}, {"type", "all"}, {"rowstart", "0"}, {"rowend", "10"}, {"npl", "0"}}),
      Event("params", crAll, ListParams),
      Event("header", crAll, ListRequestHeader),
      Event("fail", crAll, Fail),
      Event("failodd", crAll, FailWithoutException),
      Event("int", crAll, ReadInteger),
      Event("block", crAll, WaitAtGate, {}, "gate"),
      Event("blockother", crAll, WaitAtGate, {}, "other gate"),
      Event("cyr", crAll, ReplyCyrillic),
      Event("large", crAll, ReplyLarge),
  };
  second.Name = "second";
  second.Events = {Event("only2", crAll, ReplyMethod)};
}

TTestModule::~TTestModule() { --liveInstances; }
