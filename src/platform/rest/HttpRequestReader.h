#pragma once
// Reading requests from bytes: the bound of a connection's read buffer, the reply for a request
// that cannot be read, and the parse of one request from a byte buffer exactly as a connection
// reads it (what the fuzz target exercises).

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/rest/HttpLimits.h"
#include "platform/rest/HttpRequestParser.h"
#include "platform/rest/PageAllocator.h"
#include "platform/rest/RestRequest.h"

// A connection's read buffer; large ones go back to the system when freed (PageAllocator.h).
using ReadBuffer = boost::beast::basic_flat_buffer<PageAllocator<char>>;

// The most bytes a connection's read buffer holds: a whole header (or trailer) section and a
// little more. A trailer section or chunk line that does not fit ends the read with
// buffer_overflow.
std::size_t ReadBufferBytes(const HttpLimits& limits);

// Feeds parser what buffer holds, consuming what it takes (empty lines before the request line
// included), until the request is done, the parser needs more bytes (need_more) or the bytes are
// refused (the error).
boost::beast::error_code PutBuffered(HttpRequestParser& parser, ReadBuffer& buffer);

// The reply for a request that could not be read: 431 for a header or trailer section over the
// limit (or over the read buffer), 413 for a body over the limit, 400 for anything malformed.
// The connection is closed after it.
RestReply RefusalFor(const boost::beast::error_code& error);

// Outcome of parsing one request from a complete byte buffer.
struct ParsedRequest {
  std::optional<RestRequest> Request;  // a complete, well-formed request
  std::optional<RestReply> Refusal;    // the bytes cannot be a request
  bool KeepAlive = false;
  // Neither: the bytes end before the request does.
};

// Parses with HttpRequestParser, the bytes passing through a buffer bounded as a connection's.
ParsedRequest ParseRequestBytes(std::string_view bytes, const HttpLimits& limits);
