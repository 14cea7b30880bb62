/*
 * Turns a RestReply into the wire bytes of an HTTP/1.0 or HTTP/1.1 reply, built in one buffer.
 * ReplyHead writes the status line, the kind's headers, the open-origin header and any Connection
 * header. ReplyText then adds Content-Length, the blank line and the body, while HeadReplyText
 * adds only the blank line.
 */
#include "platform/rest/ReplyText.h"

#include <boost/beast/http/status.hpp>
#include <ostream>  // before Beast's status header, which streams without including it
#include <string_view>

#include "platform/rest/HttpVersion.h"

namespace http = boost::beast::http;

namespace {

// Each header line ends with CRLF; name and value are written as given, without any check.
void AppendHeader(ReplyBytes& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": ";
  out += value;
  out += "\r\n";
}

void AppendKindHeaders(ReplyBytes& out, RestReplyKind kind) {
  switch (kind) {
    case RestReplyKind::Route:
      AppendHeader(out, "Content-Type", "application/json; charset=utf-8");
      AppendHeader(out, "Content-Encoding", "utf-8");
      break;
    case RestReplyKind::Refusal:
      AppendHeader(out, "Content-Type", "text/plain; charset=utf-8");
      break;
    case RestReplyKind::Bare:
      break;
  }
}

// The status line and the headers up to Connection, with room for bodyBytes more.
ReplyBytes ReplyHead(const RestReply& reply, bool keepAlive, unsigned version,
                     std::size_t bodyBytes) {
  const unsigned status = static_cast<unsigned>(reply.Status);
  ReplyBytes out;
  // 256 bytes covers the status line and the fixed headers, so appending a body of bodyBytes
  // usually needs no reallocation.
  out.reserve(256 + bodyBytes);
  out += version == kHttp10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  out += std::to_string(status);
  out += ' ';
  // Beast's standard reason phrase, so a status of 404 at version 11 gives the line "HTTP/1.1 404
  // Not Found".
  out += http::obsolete_reason(http::int_to_status(status));
  out += "\r\n";
  AppendKindHeaders(out, reply.Kind);
  AppendHeader(out, "Access-Control-Allow-Origin", "*");
  // HTTP/1.1 keeps a connection open unless told; HTTP/1.0 closes it unless told.
  if (version >= kHttp11 && !keepAlive) AppendHeader(out, "Connection", "close");
  if (version < kHttp11 && keepAlive) AppendHeader(out, "Connection", "keep-alive");
  return out;
}

}  // namespace

ReplyBytes ReplyText(const RestReply& reply, bool keepAlive, unsigned version) {
  ReplyBytes out = ReplyHead(reply, keepAlive, version, reply.Body.size());
  AppendHeader(out, "Content-Length", std::to_string(reply.Body.size()));
  out += "\r\n";
  out += reply.Body;
  return out;
}

ReplyBytes HeadReplyText(const RestReply& reply, bool keepAlive, unsigned version) {
  ReplyBytes out = ReplyHead(reply, keepAlive, version, 0);
  out += "\r\n";
  return out;
}
