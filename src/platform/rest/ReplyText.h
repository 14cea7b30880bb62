#pragma once
// The bytes of an HTTP reply: status line, header lines and body, written in one piece so that
// the connection sends them with one write.

#include <string>

#include "platform/rest/PageAllocator.h"
#include "platform/rest/RestRequest.h"

// The bytes of a reply; a large reply's memory goes back to the system once freed.
using ReplyBytes = std::basic_string<char, std::char_traits<char>, PageAllocator<char>>;

// The reply to a request of HTTP version `version` (10 or 11): the status line with the
// status's standard reason, the headers of the reply's kind (a route's JSON, a refusal's plain
// text, a bare reply), "Access-Control-Allow-Origin: *", the Connection header that keepAlive
// needs at that version, Content-Length and the body.
ReplyBytes ReplyText(const RestReply& reply, bool keepAlive, unsigned version);

// The reply to a HEAD request: the lines of ReplyText without Content-Length, and no body. No
// handler runs for HEAD, so the length of the GET's body is unknown, and a HEAD reply may state a
// length only when it is the GET's (RFC 9110, 8.6).
ReplyBytes HeadReplyText(const RestReply& reply, bool keepAlive, unsigned version);
