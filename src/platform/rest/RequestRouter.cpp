/*
 * Routes one request to a handler on a freshly created module. RouteRestRequest maps the method,
 * creates the module, finds the event from the last two path segments and checks the method. When
 * all of these pass, it builds the parameters and request text and leaves the event set; otherwise
 * the reply is fixed at once. RunHandler then calls the handler and frees the module, and
 * TakeReply compresses the body when asked. The event pointer points into the module, so it is
 * cleared before the module goes.
 */
#include "platform/rest/RequestRouter.h"

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rest/ReplyCompression.h"
#include "platform/rest/RequestParameters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnicodeText.h"

namespace {

struct MethodRoute {
  std::string_view Method;
  TRequestType Type;
  TDWRoute Route;
};

// The served methods, in the order in which a refusal lists them.
constexpr std::array<MethodRoute, 5> kMethods = {{
    {"GET", TRequestType::rtGet, crGet},
    {"POST", TRequestType::rtPost, crPost},
    {"PUT", TRequestType::rtPut, crPut},
    {"PATCH", TRequestType::rtPatch, crPatch},
    {"DELETE", TRequestType::rtDelete, crDelete},
}};

constexpr int kStatusOk = 200;
constexpr int kStatusForbidden = 403;
constexpr int kStatusNotFound = 404;
constexpr int kStatusServerError = 500;
constexpr std::string_view kEventNotFound = "Event not found...";
constexpr std::string_view kBlankErrorBody = "{}";

// The route bit of a request type, found through kMethods; the trailing crGet is reached only for
// a type not in kMethods.
TDWRoute RouteOf(TRequestType type) {
  for (const auto& method : kMethods) {
    if (method.Type == type) return method.Route;
  }
  return crGet;
}

// The last path segment (the event's name) and the one before it (the context), empty when the
// path has a single segment.
struct PathNames {
  std::string_view Context;
  std::string_view Event;
};

// "/api/hello" gives context "api" and event "hello". "/hello" gives an empty context, and so does
// "hello" with no slash.
PathNames SplitPath(std::string_view path) {
  const std::size_t lastSlash = path.rfind('/');
  if (lastSlash == std::string_view::npos) return {{}, path};
  const std::string_view head = path.substr(0, lastSlash);
  const std::size_t contextSlash = head.rfind('/');
  const std::string_view context =
      contextSlash == std::string_view::npos ? head : head.substr(contextSlash + 1);
  return {context, path.substr(lastSlash + 1)};
}

bool ContextMatches(const TDWServerEvents& component, const std::string& className,
                    std::string_view context) {
  // Each match ignores ASCII case; the third form is the module's class name, a dot and the
  // component name, e.g. "TModule.api".
  return SameTextAscii(context, component.ContextName) || SameTextAscii(context, component.Name) ||
         SameTextAscii(context, className + "." + component.Name);
}

// The event the path names: the first component whose context matches decides; nullptr when
// none matches or it has no event of that name.
const TDWEvent* FindEvent(const TServerMethodDataModule& module, const PathNames& names) {
  const std::string className = module.ClassName();
  for (const TDWServerEvents* component : module.EventsComponents()) {
    if (component == nullptr || !ContextMatches(*component, className, names.Context)) continue;
    for (const TDWEvent& event : component->Events) {
      if (SameTextAscii(event.Name, names.Event)) return &event;
    }
    // A matching component without the event ends the search; later components are not tried.
    return nullptr;
  }
  return nullptr;
}

bool Accepts(const TDWEvent& event, TRequestType type) {
  // An event with every route bit set accepts any served method; otherwise the request type's own
  // bit must be set.
  return (event.Routes & crAll) == crAll || (event.Routes & RouteOf(type)) != 0;
}

void AppendMissingDefaults(const TDWEvent& event, TDWParams& params) {
  for (const TDWParamDecl& declared : event.DWParams) {
    // Only names absent from the parameters get a default, so a query item or header of that name
    // keeps its value.
    if (params.ItemsString(declared.ParamName) == nullptr) {
      params.Add(declared.ParamName, declared.DefaultValue);
    }
  }
}

bool IsBlankMessage(std::string_view message) {
  for (const char c : message) {
    const auto code = static_cast<unsigned char>(c);
    // Control characters, the space and DEL count as blank; any other byte, including any byte
    // above 0x7F, makes the message non-blank.
    if (code > ' ' && code != 0x7F) return false;
  }
  return true;
}

// A handler's failure: the message becomes the body; the status becomes 500 unless the handler
// set another positive status.
void ApplyHandlerError(std::string message, RestReply& reply) {
  // A status the handler set, e.g. 404, before throwing is kept; 200 and non-positive statuses
  // become 500.
  if (reply.Status == kStatusOk || reply.Status <= 0) reply.Status = kStatusServerError;
  // An empty or blank message gives the body "{}".
  reply.Body = IsBlankMessage(message) ? std::string(kBlankErrorBody) : std::move(message);
}

void CallHandler(const TDWEvent& event, TDWParams& params, TRequestType type,
                 const TStringList& requestHeader, RestReply& reply) {
  // The handler sees an empty body and status 200 on entry, whatever the reply held before.
  reply.Body.clear();
  reply.Status = kStatusOk;
  try {
    // An event without a handler replies 200 with an empty body.
    if (!event.OnReplyEventByType) return;
    event.OnReplyEventByType(params, reply.Body, type, reply.Status, requestHeader);
  } catch (const Exception& error) {
    ApplyHandlerError(error.MessageText(), reply);
  } catch (const std::exception& error) {
    ApplyHandlerError(error.what(), reply);
  } catch (...) {
    // Anything else thrown carries no message, so the body becomes "{}".
    ApplyHandlerError({}, reply);
  }
}

void FreeModule(std::unique_ptr<TServerMethodDataModule>& module) {
  try {
    // The module's destructor may throw; catching it here keeps RunHandler and the destructor from
    // throwing.
    module.reset();
  } catch (...) {
    // A failure while freeing the module does not change the reply.
  }
}

RestReply RouteReply(int status, std::string_view body) {
  return RestReply{status, std::string(body), RestReplyKind::Route};
}

}  // namespace

std::optional<TRequestType> ServedRequestType(std::string_view method) {
  for (const auto& served : kMethods) {
    if (served.Method == method) return served.Type;
  }
  return std::nullopt;
}

std::string RejectedMethodText(TDWRoutes routes) {
  std::string text = "Request rejected. Acceptable HTTP methods: ";
  bool first = true;
  for (const auto& method : kMethods) {
    if ((routes & method.Route) == 0) continue;
    if (!first) text += ", ";
    text += method.Method;
    first = false;
  }
  return text;
}

RoutedRequest::RoutedRequest(RoutedRequest&&) noexcept = default;
RoutedRequest& RoutedRequest::operator=(RoutedRequest&&) noexcept = default;

// Frees the module if RunHandler never ran; after RunHandler, module_ is already empty.
RoutedRequest::~RoutedRequest() { FreeModule(module_); }

const std::string& RoutedRequest::Lane() const {
  static const std::string kNoLane;
  return event_ == nullptr ? kNoLane : event_->Lane;
}

void RoutedRequest::RunHandler() {
  if (event_ != nullptr) {
    CallHandler(*event_, params_, type_, requestHeader_, reply_);
    // Cleared so a second RunHandler call does not run the handler again, and before FreeModule
    // because the event lives in the module.
    event_ = nullptr;
  }
  FreeModule(module_);
}

RestReply RoutedRequest::TakeReply() {
  // The Bare reply of an unserved method leaves compress_ false, so it is never compressed.
  if (compress_) reply_.Body = CompressReplyBody(reply_.Body);
  return std::move(reply_);
}

RestReply RoutedRequest::Run() {
  RunHandler();
  return TakeReply();
}

RoutedRequest RouteRestRequest(const RestRequest& request,
                               const TServerMethodClass& moduleFactory) {
  RoutedRequest routed;
  const std::optional<TRequestType> type = ServedRequestType(request.Method);
  if (!type) {
    // The server's default reply: the layer writes no reply of its own, so compresses none.
    routed.reply_ = RestReply{kStatusOk, {}, RestReplyKind::Bare};
    return routed;
  }
  routed.type_ = *type;
  // Set before the module exists, so 404, 403 and 500 replies are compressed too when the request
  // asks for it.
  routed.compress_ = WantsCompressedReply(request);
  const PathNames names = SplitPath(SplitTarget(request.Target).first);
  try {
    // An empty factory leaves no module, which ends in the 404 reply.
    if (moduleFactory) routed.module_ = moduleFactory();
  } catch (const Exception& error) {
    // reply_ still holds its default status 200, which ApplyHandlerError turns into 500.
    ApplyHandlerError(error.MessageText(), routed.reply_);
    return routed;
  } catch (const std::exception& error) {
    ApplyHandlerError(error.what(), routed.reply_);
    return routed;
  }
  const TDWEvent* event = routed.module_ ? FindEvent(*routed.module_, names) : nullptr;
  if (event == nullptr) {
    routed.reply_ = RouteReply(kStatusNotFound, kEventNotFound);
  } else if (!Accepts(*event, *type)) {
    routed.reply_ = RouteReply(kStatusForbidden, RejectedMethodText(event->Routes));
  } else {
    routed.params_ = BuildParameterList(request);
    routed.requestHeader_ = BuildRequestHeader(request);
    AppendMissingDefaults(*event, routed.params_);
    routed.event_ = event;
  }
  return routed;
}

RestReply HandleRestRequest(const RestRequest& request, const TServerMethodClass& moduleFactory) {
  return RouteRestRequest(request, moduleFactory).Run();
}
