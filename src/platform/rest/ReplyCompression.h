#pragma once
// Reply compression on the client's request: a request carrying "datacompression" = "true" (any
// letter case) as a header or a query item gets its reply body as a zlib stream of the body's
// byte count (32-bit little-endian) followed by the body's bytes. No reply header marks it.

#include <string>

#include "platform/rest/RestRequest.h"

bool WantsCompressedReply(const RestRequest& request);

// The zlib stream of the 4-byte little-endian length and the bytes of body.
std::string CompressReplyBody(const std::string& body);
