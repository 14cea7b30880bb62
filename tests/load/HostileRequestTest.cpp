// Hostile request shapes on raw sockets against the real server (the data module on fixture
// databases, lowered deadlines): each is answered or closed as the edge promises, the server
// goes on, and the next normal request on a new connection is served.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProcessData.h"
#include "RawHttpClient.h"
#include "ServiceFixture.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr std::size_t kBodyLimit = 64 * 1024;

// What the server does with one hostile request.
struct HostileCase {
  const char* what;
  std::string bytes;  // sent at once
  std::optional<int>
      status;  // the reply, after which the server closes; nullopt: closed unanswered
};

std::string ChunkedPost(const std::string& trailer) {
  return "POST /ver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
         "4\r\nbody\r\n0\r\n" +
         trailer + "\r\n";
}

std::string ManyTrailerFields(std::size_t bytes) {
  std::string fields;
  const std::string field = "X-Trailer: " + std::string(1000, 't') + "\r\n";
  while (fields.size() < bytes) fields += field;
  return fields;
}

class HostileRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ServiceServer(ProcessData(), {});
    server_->server->SetActive(false);
    HttpLimits& limits = server_->server->Limits;
    limits.MaxHeaderBytes = kHeaderLimit;
    limits.MaxBodyBytes = kBodyLimit;
    limits.IdleDeadline = 300ms;
    limits.HeaderDeadline = 300ms;
    limits.BodyDeadline = 300ms;
    limits.WriteDeadline = 300ms;
    server_->server->SetActive(true);
    port_ = server_->server->BoundPort();
    ver_ = RawHttpClient(port_).Exchange(MakeRequest("GET", "/ver")).Body;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static void ExpectServed() {
    RawHttpClient client(port_);
    const RawReply reply = client.Exchange(MakeRequest("GET", "/ver"));
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, ver_);
  }

  static ServiceServer* server_;
  static std::uint16_t port_;
  static std::string ver_;
};

ServiceServer* HostileRequestTest::server_ = nullptr;
std::uint16_t HostileRequestTest::port_ = 0;
std::string HostileRequestTest::ver_;

TEST_F(HostileRequestTest, EachShapeIsRefusedOrClosedAndTheServerGoesOn) {
  const HostileCase cases[] = {
      {"trailer name of 65534 bytes", ChunkedPost(std::string(65534, 'n') + ": v\r\n"), 431},
      {"trailer value of 70000 bytes", ChunkedPost("X-T: " + std::string(70000, 'v') + "\r\n"),
       431},
      {"trailer of 11 MB", ChunkedPost(ManyTrailerFields(11 * 1024 * 1024)), 431},
      {"header over the limit",
       "GET /ver HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(kHeaderLimit, 'a') + "\r\n\r\n",
       431},
      {"body over the limit", MakeRequest("POST", "/ver", {}, std::string(kBodyLimit + 1, 'b')),
       413},
      {"chunked body over the limit",
       "POST /ver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n20000\r\n" +
           std::string(0x20000, 'c') + "\r\n0\r\n\r\n",
       413},
      {"Transfer-Encoding gzip",
       "POST /ver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\nabc", 400},
      {"Transfer-Encoding chunked, identity",
       "POST /ver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n",
       400},
      {"no Host", "GET /ver HTTP/1.1\r\n\r\n", 400},
      {"two Host fields", "GET /ver HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"header that never ends", "GET /ver HTTP/1.1\r\nHost: x\r\nX-Slow: ", std::nullopt},
      {"body that never ends", "POST /ver HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nab",
       std::nullopt},
      {"nothing at all", "", std::nullopt},
  };
  for (const auto& [what, bytes, status] : cases) {
    SCOPED_TRACE(what);
    const auto started = std::chrono::steady_clock::now();
    {
      RawHttpClient client(port_);
      // The server may stop reading once it has refused; the reply is there all the same.
      client.TrySend(bytes);
      if (status) {
        const RawReply reply = client.ReadReply();
        EXPECT_EQ(reply.Status, *status);
        EXPECT_EQ(reply.Header("Connection"), "close");
      }
      EXPECT_TRUE(client.ClosedByServer());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ExpectServed();
  }
}

// A slow client: one byte at a time, each within the idle deadline, but the header as a whole
// takes longer than the header deadline counted from its first byte.
TEST_F(HostileRequestTest, HeaderDeadlineCountsFromTheFirstByte) {
  RawHttpClient client(port_);
  const std::string request = MakeRequest("GET", "/ver", {"X-Pad: " + std::string(40, 'p')});
  bool closed = false;
  for (std::size_t i = 0; i < request.size() && !closed; ++i) {
    closed = !client.TrySend(request.substr(i, 1));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(closed || client.ClosedByServer());
  ExpectServed();
}

// A body whose framing the server cannot read ("Transfer-Encoding: gzip") must not be taken for
// the next request: the embedded request never runs.
TEST_F(HostileRequestTest, EmbeddedRequestIsNeverRun) {
  const auto loggedBefore = server_->host.LoggedRequestLines().size();
  for (const char* coding : {"gzip", "chunked, identity", "identity"}) {
    SCOPED_TRACE(coding);
    RawHttpClient client(port_);
    client.TrySend(std::string("POST /ver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: ") + coding +
                   "\r\n\r\n" + MakeRequest("GET", "/tovrel"));
    EXPECT_EQ(client.ReadReply().Status, 400);
    EXPECT_TRUE(client.ClosedByServer());
  }
  EXPECT_EQ(server_->host.LoggedRequestLines().size(), loggedBefore);
}

TEST_F(HostileRequestTest, OtherTargetsAndMethods) {
  {
    RawHttpClient client(port_);
    const RawReply reply =
        client.Exchange("GET http://plant:8081/api/ver HTTP/1.1\r\nHost: plant\r\n\r\n");
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, ver_);
  }
  {
    // HTTP/1.0 needs no Host.
    RawHttpClient client(port_);
    EXPECT_EQ(client.Exchange("GET /ver HTTP/1.0\r\n\r\n").Body, ver_);
  }
  {
    // CONNECT: the default reply, then the connection closes; the "tunnel" bytes are no request.
    RawHttpClient client(port_);
    client.Send("CONNECT plant:443 HTTP/1.1\r\nHost: plant:443\r\n\r\n" +
                MakeRequest("GET", "/tovrel"));
    const RawReply reply = client.ReadReply();
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, "");
    EXPECT_TRUE(client.ClosedByServer());
  }
  ExpectServed();
}

// HEAD and OPTIONS with compression asked for (as a query item and as a header), pipelined with
// GETs on one connection: HEAD and OPTIONS get the default reply without body bytes, so each GET's
// reply parses exactly. A HEAD reply states no length: no handler ran, so the GET's is unknown.
TEST_F(HostileRequestTest, HeadAndOptionsCarryNoBodyEvenWithCompression) {
  RawHttpClient client(port_);
  client.Send(MakeRequest("HEAD", "/ver?datacompression=true") + MakeRequest("GET", "/ver") +
              MakeRequest("OPTIONS", "/ver", {"DataCompression: true"}) +
              MakeRequest("HEAD", "/ver", {"datacompression: TRUE"}) +
              MakeRequest("BREW", "/ver?datacompression=true") + MakeRequest("GET", "/ver"));
  const auto expectDefaultHead = [&] {
    const RawReply head = client.ReadHeadReply();
    EXPECT_EQ(head.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(head.Header("Content-Length"), std::nullopt);
    EXPECT_EQ(head.Header("Content-Encoding"), std::nullopt);
    EXPECT_EQ(head.Header("Access-Control-Allow-Origin"), "*");
  };
  const auto expectDefaultReply = [&] {
    const RawReply reply = client.ReadReply();
    EXPECT_EQ(reply.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.Body, "");
  };
  const auto expectVer = [&] {
    const RawReply get = client.ReadReply();
    EXPECT_EQ(get.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(get.Body, ver_);
  };
  expectDefaultHead();
  expectVer();
  expectDefaultReply();  // OPTIONS
  expectDefaultHead();
  expectDefaultReply();  // BREW
  expectVer();
}

// A client that pipelines requests and never reads the replies is closed by the write deadline;
// the server's memory for it stays bounded and others are served meanwhile.
TEST_F(HostileRequestTest, ClientThatNeverReadsIsClosed) {
  RawHttpClient client(port_);
  std::string many;
  for (int i = 0; i < 200; ++i) many += MakeRequest("GET", "/tovrel");
  const auto started = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - started < 3s && client.TrySend(many)) {
  }
  ExpectServed();
  EXPECT_TRUE(client.ClosedByServer());
}

// A NUL in a value is written visibly in the message, which reaches the client whole.
TEST_F(HostileRequestTest, NulInAnIntegerParameterIsWrittenVisibly) {
  RawHttpClient client(port_);
  const RawReply reply = client.Exchange(MakeRequest("GET", "/him?npl=4%002"));
  EXPECT_EQ(reply.Status, 500);
  EXPECT_EQ(reply.Body, "'4\\02' is not a valid integer value");
}

}  // namespace
