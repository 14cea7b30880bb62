#include "platform/rest/HttpRequestReader.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <string>

namespace http = boost::beast::http;

namespace {

constexpr int kStatusBadRequest = 400;
constexpr int kStatusPayloadTooLarge = 413;
constexpr int kStatusHeaderTooLarge = 431;

std::string VersionText(unsigned version) {
  return "HTTP/" + std::to_string(version / 10) + "." + std::to_string(version % 10);
}

}  // namespace

void ApplyLimits(HttpRequestParser& parser, const HttpLimits& limits) {
  parser.header_limit(static_cast<std::uint32_t>(limits.MaxHeaderBytes));
  parser.body_limit(static_cast<std::uint64_t>(limits.MaxBodyBytes));
}

RestRequest ToRestRequest(const http::request<http::string_body>& message) {
  RestRequest request;
  request.Method = std::string(message.method_string());
  request.Target = std::string(message.target());
  request.Version = VersionText(message.version());
  for (const auto& field : message) {
    request.Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.Body = message.body();
  return request;
}

RestReply RefusalFor(const boost::beast::error_code& error) {
  if (error == http::error::header_limit) {
    return {kStatusHeaderTooLarge, "Request header fields too large", RestReplyKind::Refusal};
  }
  if (error == http::error::body_limit) {
    return {kStatusPayloadTooLarge, "Request body too large", RestReplyKind::Refusal};
  }
  return {kStatusBadRequest, "Bad request: " + error.message(), RestReplyKind::Refusal};
}

ParsedRequest ParseRequestBytes(std::string_view bytes, const HttpLimits& limits) {
  HttpRequestParser parser;
  ApplyLimits(parser, limits);
  parser.eager(true);
  ParsedRequest outcome;
  while (!parser.is_done()) {
    boost::beast::error_code error;
    const std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
    bytes.remove_prefix(used);
    if (error == http::error::need_more) return outcome;
    if (error) {
      outcome.Refusal = RefusalFor(error);
      return outcome;
    }
    if (used == 0 && !parser.is_done()) return outcome;
  }
  outcome.KeepAlive = parser.get().keep_alive();
  outcome.Request = ToRestRequest(parser.get());
  return outcome;
}
