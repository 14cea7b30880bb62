#pragma once
// The bridge between Boost.Beast's request parser and the REST layer's RestRequest, usable
// without a socket (the byte-level parse is what the fuzz target exercises).

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/rest/RestRequest.h"

struct HttpLimits {
  std::size_t MaxHeaderBytes = 64 * 1024;
  std::size_t MaxBodyBytes = 1024 * 1024;
};

using HttpRequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// A parser with the limits applied.
void ApplyLimits(HttpRequestParser& parser, const HttpLimits& limits);

// The request as the REST layer sees it.
RestRequest ToRestRequest(
    const boost::beast::http::request<boost::beast::http::string_body>& message);

// The reply for a request that could not be read: 431 for a head over the limit, 413 for a body
// over the limit, 400 for anything malformed. The connection is closed after it.
RestReply RefusalFor(const boost::beast::error_code& error);

// Outcome of parsing one request from a complete byte buffer.
struct ParsedRequest {
  std::optional<RestRequest> Request;  // a complete, well-formed request
  std::optional<RestReply> Refusal;    // the bytes cannot be a request
  bool KeepAlive = false;
  // Neither: the bytes end before the request does.
};

ParsedRequest ParseRequestBytes(std::string_view bytes, const HttpLimits& limits);
