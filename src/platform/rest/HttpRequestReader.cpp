#include "platform/rest/HttpRequestReader.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <string>

namespace http = boost::beast::http;

namespace {

constexpr int kStatusBadRequest = 400;
constexpr int kStatusPayloadTooLarge = 413;
constexpr int kStatusHeaderTooLarge = 431;

// Room beside a whole header section: the start of a body or of the next request.
constexpr std::size_t kReadSlackBytes = 4096;

}  // namespace

std::size_t ReadBufferBytes(const HttpLimits& limits) {
  return limits.MaxHeaderBytes + kReadSlackBytes;
}

RestReply RefusalFor(const boost::beast::error_code& error) {
  if (error == http::error::header_limit || error == http::error::buffer_overflow) {
    return {kStatusHeaderTooLarge, "Request header fields too large", RestReplyKind::Refusal};
  }
  if (error == http::error::body_limit) {
    return {kStatusPayloadTooLarge, "Request body too large", RestReplyKind::Refusal};
  }
  return {kStatusBadRequest, "Bad request: " + error.message(), RestReplyKind::Refusal};
}

ParsedRequest ParseRequestBytes(std::string_view bytes, const HttpLimits& limits) {
  HttpRequestParser parser(limits);
  parser.eager(true);
  const std::size_t bufferBytes = ReadBufferBytes(limits);
  std::string buffered;  // what the connection's read buffer holds
  ParsedRequest outcome;
  while (!parser.is_done()) {
    const std::size_t taken = std::min(bufferBytes - buffered.size(), bytes.size());
    buffered.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    boost::beast::error_code error;
    const std::size_t used =
        parser.put(boost::asio::buffer(buffered.data(), buffered.size()), error);
    buffered.erase(0, used);
    if (error == http::error::need_more) {
      if (bytes.empty()) return outcome;
      if (buffered.size() == bufferBytes) {
        outcome.Refusal = RefusalFor(http::error::buffer_overflow);
        return outcome;
      }
      continue;
    }
    if (error) {
      outcome.Refusal = RefusalFor(error);
      return outcome;
    }
    if (used == 0 && taken == 0 && !parser.is_done()) return outcome;
  }
  outcome.KeepAlive = parser.keep_alive();
  outcome.Request = std::move(parser.Request());
  return outcome;
}
