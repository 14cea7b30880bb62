#pragma once
// The REST layer's handling of one request, without sockets: picks the event that the path
// names, checks the method, completes the parameter list with the declared defaults, runs the
// handler on a fresh module instance and makes the reply.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rest/RestRequest.h"
#include "platform/rest/TDWServerEvents.h"
#include "platform/rest/TServerMethodDataModule.h"

// The request type of a method the layer serves (GET, POST, PUT, PATCH, DELETE, exact case), or
// nullopt for any other method.
std::optional<TRequestType> ServedRequestType(std::string_view method);

// The reply text for an event that does not accept the request's method.
std::string RejectedMethodText(TDWRoutes routes);

// A request matched to its event on a fresh module instance, ready to run its handler. The
// module lives until Run (or destruction) and is freed before the reply is returned.
class RoutedRequest {
 public:
  RoutedRequest(RoutedRequest&&) noexcept;
  RoutedRequest& operator=(RoutedRequest&&) noexcept;
  ~RoutedRequest();

  // The lane the request's handler runs on (TDWEvent::Lane); empty when no handler runs (the
  // reply is already known) or the handler never waits, so the thread that read the request may
  // run it at once.
  const std::string& Lane() const;
  // Runs the handler, when the request reached one, and frees the module; later calls do
  // nothing. A handler's exception becomes a 500 reply. Never throws.
  void RunHandler();
  // The reply, compressed when the request asked for it; call once, after RunHandler. Throws
  // only when compressing fails.
  RestReply TakeReply();
  // RunHandler, then TakeReply.
  RestReply Run();

 private:
  friend RoutedRequest RouteRestRequest(const RestRequest&, const TServerMethodClass&);
  RoutedRequest() = default;

  std::unique_ptr<TServerMethodDataModule> module_;
  const TDWEvent* event_ = nullptr;  // owned by module_; null when no handler runs
  TRequestType type_ = TRequestType::rtGet;
  TDWParams params_;
  TStringList requestHeader_;
  RestReply reply_;
  bool compress_ = false;
};

// Matches a request to its event: a module is created through moduleFactory only for a served
// method. Runs no handler. Never throws for anything the request or the factory does.
RoutedRequest RouteRestRequest(const RestRequest& request, const TServerMethodClass& moduleFactory);

// Handles one request (RouteRestRequest, then Run). A module is created through moduleFactory only
// for a served method, lives for the handler call and is freed before this returns. Never throws
// for anything a handler or the request does; a handler's exception becomes a 500 reply.
RestReply HandleRestRequest(const RestRequest& request, const TServerMethodClass& moduleFactory);
