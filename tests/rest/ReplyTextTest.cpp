// The reply bytes the server writes are those of an HTTP library message with the same status,
// headers and body, serialized by the library itself.

#include <gtest/gtest.h>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/rest/ReplyText.h"

namespace http = boost::beast::http;

namespace {

// The reference: the library's message built field by field, in the reply's header order.
std::string LibraryText(const RestReply& reply, bool keepAlive, unsigned version) {
  http::response<http::string_body> response;
  response.version(version);
  response.result(static_cast<unsigned>(reply.Status));
  // Route replies carry a JSON content type and a Content-Encoding line, Refusal replies carry
  // plain text, and Bare replies carry neither.
  if (reply.Kind == RestReplyKind::Route) {
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set(http::field::content_encoding, "utf-8");
  } else if (reply.Kind == RestReplyKind::Refusal) {
    response.set(http::field::content_type, "text/plain; charset=utf-8");
  }
  response.set(http::field::access_control_allow_origin, "*");
  response.body() = reply.Body;
  // keep_alive writes whatever Connection line the version needs, if any, and prepare_payload adds
  // Content-Length from the body size, including "Content-Length: 0" for an empty body.
  response.keep_alive(keepAlive);
  response.prepare_payload();
  std::ostringstream text;
  text << response;
  return text.str();
}

using ReplyCase = std::tuple<int, RestReplyKind, bool, unsigned, std::string>;

class ReplyTextMatchesTheLibrary : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTextMatchesTheLibrary, ByteForByte) {
  const auto& [status, kind, keepAlive, version, body] = GetParam();
  const RestReply reply{status, body, kind};
  EXPECT_EQ(std::string_view(ReplyText(reply, keepAlive, version)),
            LibraryText(reply, keepAlive, version));
}

// The reply to HEAD: the same head without its Content-Length line, and nothing after it.
TEST_P(ReplyTextMatchesTheLibrary, HeadReplyIsTheHeadWithoutALength) {
  const auto& [status, kind, keepAlive, version, body] = GetParam();
  const RestReply reply{status, body, kind};
  const std::string full(std::string_view(ReplyText(reply, keepAlive, version)));
  // For the body "[]" this is "Content-Length: 2\r\n"; the ASSERT stops the test if ReplyText
  // wrote any other length.
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  const std::size_t lengthAt = full.find(length);
  ASSERT_NE(lengthAt, std::string::npos);
  // The expected text keeps the two bytes right after the length line, which the test takes as the
  // CRLF closing the head, and drops the body.
  EXPECT_EQ(std::string_view(HeadReplyText(reply, keepAlive, version)),
            full.substr(0, lengthAt) + full.substr(lengthAt + length.size(), 2));
}

// Eight statuses, three kinds, both keep-alive settings, HTTP/1.0 and 1.1, and three bodies give
// 288 cases. The bodies are empty, non-ASCII UTF-8, and one holding a blank line and a NUL, whose
// explicit length keeps the bytes after the NUL.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTextMatchesTheLibrary,
    ::testing::Combine(::testing::Values(200, 400, 403, 404, 413, 431, 500, 599),
                       ::testing::Values(RestReplyKind::Route, RestReplyKind::Refusal,
                                         RestReplyKind::Bare),
                       ::testing::Bool(), ::testing::Values(10u, 11u),
                       ::testing::Values(std::string(), std::string("{\"Версия\": \"\"}"),
                                         std::string("x\r\n\r\ny\0z", 9))));

// Pins the exact text independently of the library: an HTTP/1.1 reply kept alive has no Connection
// line, and Content-Length comes last.
TEST(ReplyText, RouteReplyOfHttp11KeptAlive) {
  EXPECT_EQ(std::string_view(ReplyText({200, "[]", RestReplyKind::Route}, true, 11)),
            "HTTP/1.1 200 OK\r\n"
            "Content-Type: application/json; charset=utf-8\r\n"
            "Content-Encoding: utf-8\r\n"
            "Access-Control-Allow-Origin: *\r\n"
            "Content-Length: 2\r\n"
            "\r\n"
            "[]");
}

}  // namespace
