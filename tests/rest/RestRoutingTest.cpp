// The REST layer's replies as a client sees them on a real loopback connection.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

#include "RawHttpClient.h"
#include "TestServer.h"

namespace {

// Content type carried by every routed reply, including 404 and error replies.
const char* const kJsonType = "application/json; charset=utf-8";

class RestRoutingTest : public ::testing::Test {
 protected:
  // One server serves the whole suite. It is opened before the first test and destroyed after the
  // last, so all tests share it and the module counters.
  static void SetUpTestSuite() {
    server_ = MakeTestServer();
    server_->SetActive(true);
  }
  static void TearDownTestSuite() { server_.reset(); }

  static RawReply Get(const std::string& target, const std::vector<std::string>& headers = {}) {
    return Call("GET", target, headers);
  }
  // Each call opens a fresh connection, so no test depends on keep-alive state left by another.
  static RawReply Call(const std::string& method, const std::string& target,
                       const std::vector<std::string>& headers = {}, const std::string& body = {}) {
    RawHttpClient client(server_->BoundPort());
    return client.Exchange(MakeRequest(method, target, headers, body));
  }

  static std::unique_ptr<TRESTServicePooler> server_;
};

std::unique_ptr<TRESTServicePooler> RestRoutingTest::server_;

// Content-Encoding is expected to read "utf-8" rather than a compression name. Content-Length must
// equal the body's byte count, which for Cyrillic text is larger than its character count.
void ExpectRouteHeaders(const RawReply& reply) {
  EXPECT_EQ(reply.Header("Content-Type"), kJsonType);
  EXPECT_EQ(reply.Header("Content-Encoding"), "utf-8");
  EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(reply.Header("Content-Length"), std::to_string(reply.Body.size()));
}

TEST_F(RestRoutingTest, PathAndContextMatching) {
  // The last segment names the event, and the segment before it names the container or the module
  // name plus ".api", compared without case. So "/x/api/ver" matches, but "/x/ver", "/api/x/ver"
  // and a trailing slash do not. A bare "/ver" is found in "api", yet neither "/only2" nor
  // "/api/only2" reaches "second".
  const std::pair<const char*, int> cases[] = {
      {"/ver", 200},
      {"/api/ver", 200},
      {"/API/VER", 200},
      {"/Api/vEr", 200},
      {"/tdmserver.api/ver", 404},  // the module here is TTestModule
      {"/ttestmodule.api/ver", 200},
      {"/TTestModule.API/ver", 200},
      {"/x/api/ver", 200},
      {"/a/b/ttestmodule.api/ver", 200},
      {"/x/ver", 404},
      {"/api/x/ver", 404},
      {"/api/ver/", 404},
      {"/", 404},
      {"/nothing", 404},
      {"/ver?days=1", 200},
      {"/second/only2", 200},
      {"/api/only2", 404},
      {"/only2", 404},  // the first matching component decides
  };
  for (const auto& [target, status] : cases) {
    SCOPED_TRACE(target);
    const RawReply reply = Get(target);
    EXPECT_EQ(reply.Status, status);
    ExpectRouteHeaders(reply);
    EXPECT_EQ(reply.Body, status == 404 ? "Event not found..." : R"({"method":"GET"})");
  }
}

TEST_F(RestRoutingTest, MethodsAgainstAcceptedRoutes) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    std::string body;
  };
  // A refused method gets 403, with a body naming the methods the route accepts.
  const std::string getOnly = "Request rejected. Acceptable HTTP methods: GET";
  const std::string postDelete = "Request rejected. Acceptable HTTP methods: POST, DELETE";
  const Case cases[] = {
      {"GET", "/ver", 200, R"({"method":"GET"})"},
      {"POST", "/ver", 200, R"({"method":"POST"})"},
      {"PUT", "/ver", 200, R"({"method":"PUT"})"},
      {"PATCH", "/ver", 200, R"({"method":"PATCH"})"},
      {"DELETE", "/ver", 200, R"({"method":"DELETE"})"},
      {"GET", "/tovrel", 200, R"({"method":"GET"})"},
      {"POST", "/tovrel", 403, getOnly},
      {"PUT", "/tovrel", 403, getOnly},
      {"PATCH", "/tovrel", 403, getOnly},
      {"DELETE", "/tovrel", 403, getOnly},
      {"GET", "/writeonly", 403, postDelete},
      {"DELETE", "/writeonly", 200, R"({"method":"DELETE"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    const RawReply reply = Call(c.method, c.target);
    EXPECT_EQ(reply.Status, c.status);
    EXPECT_EQ(reply.Body, c.body);
    ExpectRouteHeaders(reply);
  }
}

TEST_F(RestRoutingTest, UnservedMethodsGetAnEmptyReplyAndReachNoModule) {
  // A lower-case "get" is handled like an unknown method: it gets an empty 200 with only the CORS
  // header.
  for (const char* method : {"HEAD", "OPTIONS", "TRACE", "BREW", "get"}) {
    SCOPED_TRACE(method);
    const int created = TTestModule::createdInstances.load();
    const RawReply reply = Call(method, "/tovrel");
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, "");
    EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(reply.Header("Content-Type"), std::nullopt);
    EXPECT_EQ(reply.Header("Content-Encoding"), std::nullopt);
    // The creation counter staying the same shows that no module instance was built for these
    // requests.
    EXPECT_EQ(TTestModule::createdInstances.load(), created);
  }
}

TEST_F(RestRoutingTest, DefaultsFillOnlyMissingParameters) {
  // Declared defaults are appended in declaration order, only for names missing from the list. An
  // empty value such as "days=" counts as present, and "DAYS" matches "days" regardless of case.
  const std::pair<std::string, std::string> cases[] = {
      {"/him", "days=0\ntype=all\nrowstart=0\nrowend=10\nnpl=0\n"},
      {"/him?days=", "days=\ntype=all\nrowstart=0\nrowend=10\nnpl=0\n"},
      {"/him?DAYS=2&npl=100000", "DAYS=2\nnpl=100000\ntype=all\nrowstart=0\nrowend=10\n"},
  };
  for (const auto& [target, params] : cases) {
    SCOPED_TRACE(target);
    const RawReply reply = Get(target);
    EXPECT_EQ(reply.Status, 200);
    // The host header of every request comes between the query items and the defaults.
    std::string withoutHost = reply.Body;
    const std::size_t host = withoutHost.find("host=localhost\n");
    ASSERT_NE(host, std::string::npos);
    // Removing the single host line leaves only the query items and the defaults to compare.
    withoutHost.erase(host, std::string("host=localhost\n").size());
    EXPECT_EQ(withoutHost, params);
  }
}

TEST_F(RestRoutingTest, QueryBeatsHeaderAndHeaderServesWhenQueryLacksIt) {
  // Both copies of days are listed, query first. The header alone is enough to stop /him from
  // adding its default days=0.
  EXPECT_EQ(Get("/params?days=2", {"days: 3"}).Body, "days=2\nhost=localhost\ndays=3\n");
  const std::string fromHeader = Get("/him", {"Days: 3"}).Body;
  EXPECT_EQ(fromHeader.substr(0, fromHeader.find("type=")), "host=localhost\ndays=3\n");
}

TEST_F(RestRoutingTest, ControlHeadersGiveNoParameters) {
  // The prefixed name x-dwusecript gives no parameter either.
  EXPECT_EQ(Get("/params", {"dwaccesstag: x", "BinaryRequest: true", "x-dwusecript: 1"}).Body,
            "host=localhost\n");
}

TEST_F(RestRoutingTest, PercentEscapesAreDecodedAndBlanksTrimmed) {
  // Names and values are trimmed after decoding, each multi-byte UTF-8 escape sequence becomes one
  // character, and the invalid escape in "bad" passes through unchanged.
  EXPECT_EQ(Get("/params?%20type%20=%D0%92%D1%81%D0%81%20&v=a%2Fb%22%5C&bad=%zz").Body,
            "type=ВсЁ\nv=a/b\"\\\nbad=%zz\nhost=localhost\n");
}

TEST_F(RestRoutingTest, HandlerGetsTheRequestText) {
  // The five request-text items are each followed by "|". The raw target keeps %31, while the
  // decoded query line shows 1.
  EXPECT_EQ(Get("/header?x=%31", {"Authorization: Basic abc"}).Body,
            "GET /header?x=%31 HTTP/1.1|Host: localhost\r\nAuthorization: Basic "
            "abc\r\n|/header|x=1\r\n|x=%31|");
}

TEST_F(RestRoutingTest, IntegerParameters) {
  // "$1F" gives 31 and "0x10" gives 16, a leading plus is accepted, and NULL or an empty value
  // give 0. 2147483648 is one past the 32-bit int maximum and, like trailing letters, fails with a
  // 500 whose body is the error text.
  const std::pair<const char*, std::pair<int, std::string>> cases[] = {
      {"/int?n=$1F", {200, "31"}},
      {"/int?n=0x10", {200, "16"}},
      {"/int?n=+5", {200, "5"}},
      {"/int?n=NULL", {200, "0"}},
      {"/int?n=", {200, "0"}},
      {"/int?n=12a", {500, "'12a' is not a valid integer value"}},
      {"/int?n=2147483648", {500, "'2147483648' is not a valid integer value"}},
  };
  for (const auto& [target, expected] : cases) {
    SCOPED_TRACE(target);
    const RawReply reply = Get(target);
    EXPECT_EQ(reply.Status, expected.first);
    EXPECT_EQ(reply.Body, expected.second);
  }
}

TEST_F(RestRoutingTest, HandlerExceptionsBecomeErrorReplies) {
  // The exception text becomes the body, and the handler's partial result is dropped. An empty
  // message, one made only of blanks and control characters, or a thrown non-exception becomes
  // "{}". A status set before throwing is kept only when positive, so 0 and -3 fall back to 500.
  const std::pair<const char*, std::pair<int, std::string>> cases[] = {
      {"/fail?message=boom", {500, "boom"}},
      {"/fail?message=%D0%BE%D1%88%D0%B8%D0%B1%D0%BA%D0%B0", {500, "ошибка"}},
      {"/fail?message=", {500, "{}"}},
      {"/fail?message=%20%09%0D%0A%01", {500, "{}"}},
      {"/fail?message=x&status=404", {404, "x"}},
      {"/fail?message=x&status=201", {201, "x"}},
      {"/fail?message=x&status=0", {500, "x"}},
      {"/fail?message=x&status=-3", {500, "x"}},
      {"/failodd", {500, "{}"}},
      {"/fail?message=a%00b", {500, std::string("a\0b", 3)}},  // the whole message
  };
  for (const auto& [target, expected] : cases) {
    SCOPED_TRACE(target);
    const RawReply reply = Get(target);
    EXPECT_EQ(reply.Status, expected.first);
    EXPECT_EQ(reply.Body, expected.second);
    ExpectRouteHeaders(reply);
  }
}

TEST_F(RestRoutingTest, BodyIsUtf8WithoutByteOrderMark) {
  const RawReply reply = Get("/cyr");
  EXPECT_EQ(reply.Body, "{\"Версия\": \"вер.31.12.2023\"}");
  // rfind with position 0 checks only the prefix, so this asserts that the body does not start
  // with the UTF-8 byte order mark.
  EXPECT_NE(reply.Body.rfind("\xEF\xBB\xBF", 0), 0u);
}

TEST_F(RestRoutingTest, ModuleIsFreedBeforeTheReplyArrives) {
  // Each request builds exactly one module, and that module is destroyed by the time the reply is
  // read.
  for (int i = 0; i < 5; ++i) {
    const int created = TTestModule::createdInstances.load();
    EXPECT_EQ(Get("/ver").Status, 200);
    EXPECT_EQ(TTestModule::createdInstances.load(), created + 1);
    EXPECT_EQ(TTestModule::liveInstances.load(), 0);
  }
}

// Inflates a zlib stream into a 1 MiB buffer and trims the buffer to the size written. A bad
// status is reported through EXPECT_EQ, but the text is still returned.
std::string Inflate(const std::string& stream) {
  std::string plain(1 << 20, '\0');
  uLongf size = plain.size();
  const int status = uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                                reinterpret_cast<const Bytef*>(stream.data()), stream.size());
  EXPECT_EQ(status, Z_OK);
  plain.resize(size);
  return plain;
}

// Prepends the text's byte length as four little-endian bytes. For 300 bytes that is 0x2C, 0x01,
// 0x00, 0x00.
std::string LengthPrefixed(const std::string& text) {
  std::string framed;
  const auto size = static_cast<std::uint32_t>(text.size());
  for (int shift = 0; shift < 32; shift += 8)
    framed.push_back(static_cast<char>((size >> shift) & 0xFF));
  return framed + text;
}

TEST_F(RestRoutingTest, CompressionOnRequest) {
  const std::string cyr = "{\"Версия\": \"вер.31.12.2023\"}";
  // The flag may come as a header or as a query item, with "true" in any case. Even a 404 body is
  // compressed, while "false" or "yes" leave the body plain.
  const std::pair<RawReply, std::string> compressed[] = {
      {Get("/cyr", {"datacompression: true"}), cyr},
      {Get("/cyr", {"DataCompression: TRUE"}), cyr},
      {Get("/cyr?datacompression=True"), cyr},
      {Get("/large?size=300&datacompression=true"), std::string(300, 'x')},
      {Get("/nothing", {"datacompression: true"}), "Event not found..."},
  };
  for (const auto& [reply, text] : compressed) {
    EXPECT_EQ(reply.Header("Content-Encoding"), "utf-8");
    EXPECT_EQ(reply.Header("Content-Length"), std::to_string(reply.Body.size()));
    // A compressed body is a zlib stream of the length-prefixed text, not of the bare text.
    EXPECT_EQ(Inflate(reply.Body), LengthPrefixed(text));
  }
  EXPECT_EQ(Get("/cyr", {"datacompression: false"}).Body, cyr);
  EXPECT_EQ(Get("/cyr?datacompression=yes").Body, cyr);
}

TEST_F(RestRoutingTest, BodyOnGetIsReadAndIgnored) {
  // The body bytes are read off the connection and ignored, and the handler still answers as for a
  // plain GET.
  const RawReply reply = Call("GET", "/ver", {}, "some body");
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body, R"({"method":"GET"})");
}

}  // namespace
