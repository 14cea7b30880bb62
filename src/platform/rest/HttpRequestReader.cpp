/*
 * Turns bytes into requests the way a connection does. ReadBufferBytes bounds the read buffer,
 * PutBuffered feeds that buffer to HttpRequestParser after skipping any empty lines before the
 * request line, and RefusalFor maps the parser's error to a reply. ParseRequestBytes runs this
 * loop over one byte string.
 */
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
  // With MaxHeaderBytes 8192, for example, the buffer holds at most 8192 + 4096 = 12288 bytes.
  return limits.MaxHeaderBytes + kReadSlackBytes;
}

RestReply RefusalFor(const boost::beast::error_code& error) {
  // buffer_overflow means a section did not fit the read buffer, so it gets the same 431 as a
  // spent header budget.
  if (error == http::error::header_limit || error == http::error::buffer_overflow) {
    return {kStatusHeaderTooLarge, "Request header fields too large", RestReplyKind::Refusal};
  }
  if (error == http::error::body_limit) {
    return {kStatusPayloadTooLarge, "Request body too large", RestReplyKind::Refusal};
  }
  return {kStatusBadRequest, "Bad request: " + error.message(), RestReplyKind::Refusal};
}

boost::beast::error_code PutBuffered(HttpRequestParser& parser, ReadBuffer& buffer) {
  boost::beast::error_code error;
  while (buffer.size() > 0 && !parser.is_done()) {
    if (!parser.got_some()) {
      const auto bytes = buffer.data();
      buffer.consume(parser.SkipEmptyLines(
          std::string_view(static_cast<const char*>(bytes.data()), bytes.size()), error));
      if (error) break;
      // The buffer held only empty lines, so more bytes are needed before put() can run.
      if (buffer.size() == 0) {
        error = http::error::need_more;
        break;
      }
    }
    const std::size_t used = parser.put(buffer.data(), error);
    buffer.consume(used);
    // A zero take without error means the parser waits for bytes the buffer does not yet hold;
    // looping again would spin.
    if (error || used == 0) break;
  }
  return error;
}

ParsedRequest ParseRequestBytes(std::string_view bytes, const HttpLimits& limits) {
  HttpRequestParser parser(limits);
  ReadBuffer buffer(ReadBufferBytes(limits));
  ParsedRequest outcome;
  while (!parser.is_done()) {
    // As a connection reads: as many bytes as the buffer has room for.
    if (bytes.empty()) return outcome;
    const std::size_t room = buffer.max_size() - buffer.size();
    // The buffer is full and the parser took nothing from it, so no further byte can ever fit.
    if (room == 0) {
      outcome.Refusal = RefusalFor(http::error::buffer_overflow);
      return outcome;
    }
    const std::size_t taken = std::min(room, bytes.size());
    buffer.commit(
        boost::asio::buffer_copy(buffer.prepare(taken), boost::asio::buffer(bytes.data(), taken)));
    bytes.remove_prefix(taken);
    const boost::beast::error_code error = PutBuffered(parser, buffer);
    // need_more only asks for the next slice of bytes.
    if (error && error != http::error::need_more) {
      outcome.Refusal = RefusalFor(error);
      return outcome;
    }
  }
  outcome.KeepAlive = parser.keep_alive();
  outcome.Request = std::move(parser.Request());
  return outcome;
}
