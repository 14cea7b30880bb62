#pragma once
// Named events of a server-method module: each event answers one route (the last segment of the
// request path), accepts a set of HTTP methods, declares parameters with defaults and has a
// reply handler.

#include <functional>
#include <string>
#include <vector>

#include "platform/rest/TDWParams.h"
#include "platform/rtl/TStringList.h"

enum class TRequestType { rtGet, rtPost, rtPut, rtPatch, rtDelete };

// The methods an event accepts.
enum TDWRoute : unsigned { crGet = 1, crPost = 2, crPut = 4, crPatch = 8, crDelete = 16 };
using TDWRoutes = unsigned;
constexpr TDWRoutes crAll = crGet | crPost | crPut | crPatch | crDelete;

enum class TJsonMode { jmPureJSON };

// A declared parameter: added with its default when the request does not send it.
struct TDWParamDecl {
  std::string ParamName;
  std::string DefaultValue;
};

// The reply handler: the request's parameters, the reply text (empty on entry), the method, the
// reply status (200 on entry) and the request's text. An exception becomes a 500 reply.
using TDWReplyEventByType =
    std::function<void(TDWParams& Params, std::string& Result, TRequestType RequestType,
                       int& StatusCode, const TStringList& RequestHeader)>;

struct TDWEvent {
  std::string Name;
  TDWRoutes Routes = crAll;
  TJsonMode JsonMode = TJsonMode::jmPureJSON;
  std::vector<TDWParamDecl> DWParams;
  TDWReplyEventByType OnReplyEventByType;
  // The lane the handler runs on: the name of the resource it waits for (its database), whose
  // handlers the server runs one at a time in order of arrival on a thread of that lane's own,
  // so that requests waiting for one database hold no thread and never delay another's. Empty
  // for a handler that never waits (no database, no lock held for long): the server runs it on
  // the thread that read the request.
  std::string Lane;
};

struct TDWServerEvents {
  std::string Name;         // the component's name, e.g. "api"
  std::string ContextName;  // empty: matches an empty context segment
  std::string AccessTag;    // empty: no access tag is checked
  std::vector<TDWEvent> Events;
};
