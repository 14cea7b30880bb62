/*
 * Checks the request's headers and query for the compression switch, and builds the zlib stream of
 * a length prefix followed by the body.
 */
#include "platform/rest/ReplyCompression.h"

#include <zlib.h>

#include <cstdint>

#include "platform/rest/RequestParameters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnicodeText.h"

namespace {

constexpr std::string_view kSwitchName = "datacompression";

bool IsTrue(std::string_view value) { return SameTextAscii(TrimAsciiBlanks(value), "true"); }

}  // namespace

bool WantsCompressedReply(const RestRequest& request) {
  for (const auto& [name, value] : request.Headers) {
    if (SameTextAscii(name, kSwitchName) && IsTrue(value)) return true;
  }
  // The query is parsed only when no header turns compression on.
  for (const auto& [name, value] : ParseQueryItems(SplitTarget(request.Target).second)) {
    if (SameTextAscii(name, kSwitchName) && IsTrue(value)) return true;
  }
  return false;
}

std::string CompressReplyBody(const std::string& body) {
  const auto size = static_cast<std::uint32_t>(body.size());
  std::string plain;
  plain.reserve(body.size() + 4);
  // Shifts 0, 8, 16 and 24 emit the low byte first, so a 300-byte body gets the prefix 2C 01 00
  // 00.
  for (int shift = 0; shift < 32; shift += 8)
    plain.push_back(static_cast<char>((size >> shift) & 0xFF));
  plain += body;

  // compressBound is the largest output compress2 can give for this input, so one call is enough;
  // the string is then cut to the reported size.
  uLongf compressedSize = compressBound(static_cast<uLong>(plain.size()));
  std::string compressed(compressedSize, '\0');
  const int status = compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                               reinterpret_cast<const Bytef*>(plain.data()),
                               static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
  if (status != Z_OK)
    throw Exception("Reply compression failed (zlib error " + std::to_string(status) + ")");
  compressed.resize(compressedSize);
  return compressed;
}
