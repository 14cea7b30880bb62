#pragma once
// The REST layer's handling of one request, without sockets: picks the event that the path
// names, checks the method, completes the parameter list with the declared defaults, runs the
// handler on a fresh module instance and makes the reply.

#include <optional>
#include <string_view>

#include "platform/rest/RestRequest.h"
#include "platform/rest/TDWServerEvents.h"
#include "platform/rest/TServerMethodDataModule.h"

// The request type of a method the layer serves (GET, POST, PUT, PATCH, DELETE, exact case), or
// nullopt for any other method.
std::optional<TRequestType> ServedRequestType(std::string_view method);

// The reply text for an event that does not accept the request's method.
std::string RejectedMethodText(TDWRoutes routes);

// Handles one request. A module is created through moduleFactory only for a served method, lives
// for the handler call and is freed before this returns. Never throws for anything a handler or
// the request does; a handler's exception becomes a 500 reply.
RestReply HandleRestRequest(const RestRequest& request, const TServerMethodClass& moduleFactory);
