// Opening, closing, connections and bad input, against the real server on loopback.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "RawHttpClient.h"
#include "TestServer.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Exact text expected from ESocketError when a bind fails because the port is taken.
const std::string kPortInUse = "Could not bind socket. Address and port are already in use.";

// A port that was free a moment ago.
std::uint16_t FreePort() {
  // Binding to port 0 lets the system choose a free port, which getsockname then reads back.
  // Closing the probe frees the port again, so something else could take it before the test uses
  // it.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(probe);
  return ntohs(address.sin_port);
}

// Threads of this process now.
std::size_t ThreadCount() {
  // Linux lists one entry per thread under /proc/self/task, so counting the entries counts the
  // threads.
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// Any exception while connecting or reading counts as not serving, so a closed port gives false
// instead of failing the test.
bool Serves(std::uint16_t port) {
  try {
    RawHttpClient client(port);
    return client.Exchange(MakeRequest("GET", "/ver")).Status == 200;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(ServerLifecycleTest, OpenCloseAndReopenOnAnotherPort) {
  auto server = MakeTestServer();
  // A new server starts closed and reports port 0 until it is opened.
  EXPECT_FALSE(server->Active());
  EXPECT_EQ(server->BoundPort(), 0);

  server->SetActive(true);
  ASSERT_TRUE(server->Active());
  const std::uint16_t first = server->BoundPort();
  ASSERT_NE(first, 0);
  EXPECT_TRUE(Serves(first));

  server->SetActive(true);  // opening while open changes nothing
  EXPECT_EQ(server->BoundPort(), first);
  EXPECT_TRUE(Serves(first));

  server->SetActive(false);
  EXPECT_FALSE(server->Active());
  EXPECT_EQ(server->BoundPort(), 0);
  EXPECT_FALSE(Serves(first));
  server->SetActive(false);  // closing while closed changes nothing

  // Setting ServicePort while closed moves the next open to that port, and the old port stops
  // answering.
  const std::uint16_t second = FreePort();
  server->ServicePort = second;
  server->SetActive(true);
  EXPECT_EQ(server->BoundPort(), second);
  EXPECT_TRUE(Serves(second));
  EXPECT_FALSE(Serves(first));

  server->SetActive(false);
  server->SetActive(true);  // the same port again, right after serving on it
  EXPECT_EQ(server->BoundPort(), second);
  EXPECT_TRUE(Serves(second));
}

TEST(ServerLifecycleTest, PortInUseFailsAndLeavesTheServerClosed) {
  auto holder = MakeTestServer();
  holder->SetActive(true);
  // The second server targets the port the first one already holds.
  auto second = MakeTestServer(holder->BoundPort());
  try {
    second->SetActive(true);
    ADD_FAILURE() << "opened a port in use";
  } catch (const ESocketError& error) {
    EXPECT_EQ(std::string(error.what()), kPortInUse);
  }
  // A failed open leaves the server closed with port 0 and does not disturb the holder.
  EXPECT_FALSE(second->Active());
  EXPECT_EQ(second->BoundPort(), 0);
  EXPECT_TRUE(Serves(holder->BoundPort()));

  holder->SetActive(false);
  second->SetActive(true);  // the next try succeeds once the port is free
  EXPECT_TRUE(second->Active());
}

TEST(ServerLifecycleTest, PortHeldByAnotherProgramOnIpv4Only) {
  // Another socket holds the port on the IPv4 any-address only. The server must still report the
  // port as in use and stay closed.
  const int other = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(other, 4), 0);
  socklen_t size = sizeof address;
  ::getsockname(other, reinterpret_cast<sockaddr*>(&address), &size);

  auto server = MakeTestServer(ntohs(address.sin_port));
  // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception
  // type.
  EXPECT_THROW(
      {
        try {
          server->SetActive(true);
        } catch (const ESocketError& error) {
          EXPECT_EQ(std::string(error.what()), kPortInUse);
          throw;
        }
      },
      ESocketError);
  EXPECT_FALSE(server->Active());
  ::close(other);
}

TEST(ServerLifecycleTest, PortOutsideTheRangeIsRefused) {
  // Values outside 16 bits are refused rather than truncated; 65536 + 8081 cut to 16 bits would be
  // 8081.
  for (int port : {-1, 65536, 65536 + 8081, 1 << 30}) {
    auto server = MakeTestServer(port);
    EXPECT_THROW(server->SetActive(true), ESocketError) << port;
    EXPECT_FALSE(server->Active());
  }
}

TEST(ServerLifecycleTest, ServesIpv6LoopbackWhereAvailable) {
  const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
  // The test skips rather than fails when the machine cannot create an IPv6 socket or reach the
  // IPv6 loopback.
  if (probe < 0) GTEST_SKIP() << "no IPv6 on this machine";
  ::close(probe);
  auto server = MakeTestServer();
  server->SetActive(true);
  try {
    RawHttpClient client(server->BoundPort(), true);
    EXPECT_EQ(client.Exchange(MakeRequest("GET", "/ver")).Status, 200);
  } catch (const std::runtime_error& error) {
    GTEST_SKIP() << "no IPv6 loopback: " << error.what();
  }
}

TEST(ServerLifecycleTest, CloseWaitsForRunningHandlers) {
  auto server = MakeTestServer();
  server->SetActive(true);
  // With the gate closed, the /block handler stops inside Pass until Open is called.
  TTestModule::gate.Close();
  RawHttpClient client(server->BoundPort());
  client.Send(MakeRequest("GET", "/block"));
  // Waiting for one caller at the gate ensures the handler is running before close is requested.
  ASSERT_TRUE(TTestModule::gate.WaitForWaiting(1, std::chrono::seconds(10)));

  std::atomic<bool> released{false};
  std::atomic<bool> closedBeforeRelease{false};
  // Closing runs on another thread because it is expected to block. The flag records whether it
  // returned before the handler was released.
  std::thread closer([&] {
    server->SetActive(false);
    closedBeforeRelease = !released.load();
  });
  // The pause gives a close that does not wait time to return early and set closedBeforeRelease.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  released = true;
  TTestModule::gate.Open();
  closer.join();
  EXPECT_FALSE(closedBeforeRelease.load());
  EXPECT_FALSE(server->Active());
  EXPECT_EQ(TTestModule::liveInstances.load(), 0);
  // After close, the server has shut the waiting client's connection.
  EXPECT_TRUE(client.ClosedByServer());
}

// Handlers of different lanes run at once; those of one lane one at a time, in order of arrival.
TEST(ServerLifecycleTest, HandlersOfDifferentLanesRunConcurrentlyThoseOfOneLaneInTurn) {
  auto server = MakeTestServer();
  server->SetActive(true);
  constexpr int kClientsPerLane = 4;
  TTestModule::gate.Close();
  std::vector<std::unique_ptr<RawHttpClient>> clients;
  // Clients alternate between /block and /blockother, which run in the lanes "gate" and "other
  // gate", four clients each.
  for (int i = 0; i < 2 * kClientsPerLane; ++i) {
    clients.push_back(std::make_unique<RawHttpClient>(server->BoundPort()));
    clients.back()->Send(MakeRequest("GET", i % 2 == 0 ? "/block" : "/blockother"));
  }
  // Two handlers, one per lane, must reach the gate, and after a pause a third must not, because
  // the rest of each lane queues behind its blocked handler.
  const bool bothLanesWaiting = TTestModule::gate.WaitForWaiting(2, std::chrono::seconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // A zero wait checks the count once without blocking.
  const bool moreWaiting = TTestModule::gate.WaitForWaiting(3, std::chrono::seconds(0));
  TTestModule::gate.Open();
  EXPECT_TRUE(bothLanesWaiting);
  EXPECT_FALSE(moreWaiting);
  // Opening the gate lets each lane drain in turn, so every client gets the gate reply.
  for (auto& client : clients) EXPECT_EQ(client->ReadReply().Body, R"({"passed":"yes"})");
}

TEST(ServerLifecycleTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  auto server = MakeTestServer();
  server->SetActive(true);
  RawHttpClient client(server->BoundPort());
  for (const char* target : {"/ver", "/nothing", "/int?n=7", "/ver"}) {
    const RawReply reply = client.Exchange(MakeRequest("GET", target));
    EXPECT_NE(reply.Status, 0) << target;
    // Keep-alive replies carry no Connection header. The status check only needs a reply parsed
    // for each target, including the 404.
    EXPECT_EQ(reply.Header("Connection"), std::nullopt) << target;
  }
  // Pipelined: three requests in one write, three replies in order.
  client.Send(MakeRequest("GET", "/int?n=1") + MakeRequest("POST", "/int?n=2") +
              MakeRequest("GET", "/int?n=3"));
  for (const char* body : {"1", "2", "3"}) EXPECT_EQ(client.ReadReply().Body, body);
}

TEST(ServerLifecycleTest, ClientWaitingForContinueGetsItBeforeSendingTheBody) {
  auto server = MakeTestServer();
  server->SetActive(true);
  RawHttpClient client(server->BoundPort());
  client.Send(
      "POST /params HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
  // The interim 100 reply arrives before the client sends the body.
  EXPECT_EQ(client.ReadReply().Status, 100);
  client.Send("body");
  const RawReply reply = client.ReadReply();
  EXPECT_EQ(reply.Status, 200);
  // Headers appear lowercased in arrival order, and the body bytes give no parameter.
  EXPECT_EQ(reply.Body, "host=x\nexpect=100-continue\ncontent-length=4\n");
}

// Empty lines before a request line are skipped, also when a line's CR and LF arrive apart, and
// also between pipelined requests.
TEST(ServerLifecycleTest, EmptyLinesBeforeARequestAreSkipped) {
  auto server = MakeTestServer();
  server->SetActive(true);
  RawHttpClient client(server->BoundPort());
  // The lone CR and its LF arrive in separate writes 50 ms apart.
  client.Send("\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  client.Send("\n\n\r\n" + MakeRequest("GET", "/int?n=1"));
  EXPECT_EQ(client.ReadReply().Body, "1");
  // Blank lines between pipelined requests are skipped too, so replies 2 and 3 follow in order.
  client.Send(MakeRequest("GET", "/int?n=2") + "\r\n\r\n" + MakeRequest("GET", "/int?n=3"));
  EXPECT_EQ(client.ReadReply().Body, "2");
  EXPECT_EQ(client.ReadReply().Body, "3");
}

TEST(ServerLifecycleTest, ConnectionCloseIsHonoured) {
  auto server = MakeTestServer();
  server->SetActive(true);
  {
    RawHttpClient client(server->BoundPort());
    // An explicit Connection: close is echoed in the reply, and the server then drops the
    // connection.
    const RawReply reply = client.Exchange(MakeRequest("GET", "/ver", {"Connection: close"}));
    EXPECT_EQ(reply.Header("Connection"), "close");
    EXPECT_TRUE(client.ClosedByServer());
  }
  {
    RawHttpClient client(server->BoundPort());
    // A bare HTTP/1.0 request gets an HTTP/1.0 reply, and the connection is then closed.
    const RawReply reply = client.Exchange("GET /ver HTTP/1.0\r\n\r\n");
    EXPECT_EQ(reply.StatusLine.substr(0, 8), "HTTP/1.0");
    EXPECT_TRUE(client.ClosedByServer());
  }
}

TEST(ServerLifecycleTest, ManyConcurrentAndIdleConnections) {
  auto server = MakeTestServer();
  server->SetActive(true);
  constexpr int kIdle = 300;
  constexpr int kBusy = 64;
  // A first full exchange makes sure the server's threads have started before the baseline count
  // is taken.
  EXPECT_TRUE(Serves(server->BoundPort()));  // every server thread has started
  const std::size_t threadsBefore = ThreadCount();
  std::vector<std::unique_ptr<RawHttpClient>> idle;
  for (int i = 0; i < kIdle; ++i)
    idle.push_back(std::make_unique<RawHttpClient>(server->BoundPort()));
  // The last idle connection stops midway through its request line. It is completed later with
  // "TP/1.1\r\nHost: x\r\n\r\n", which forms "GET /ver HTTP/1.1".
  idle.back()->Send("GET /ver HT");  // one connection waits inside its request
  EXPECT_EQ(idle.front()->Exchange(MakeRequest("GET", "/ver")).Status, 200);
  // Three hundred open connections, one of them mid-request, must not add threads.
  EXPECT_EQ(ThreadCount(), threadsBefore);  // idle connections hold no thread

  std::vector<std::future<std::string>> replies;
  for (int i = 0; i < kBusy; ++i) {
    // Each of the 64 concurrent clients sends five requests on one connection and expects its own
    // number back every time; client 3, for example, collects "3;3;3;3;3;".
    replies.push_back(std::async(std::launch::async, [port = server->BoundPort(), i] {
      RawHttpClient client(port);
      std::string bodies;
      for (int r = 0; r < 5; ++r) {
        bodies += client.Exchange(MakeRequest("GET", "/int?n=" + std::to_string(i))).Body + ";";
      }
      return bodies;
    }));
  }
  for (int i = 0; i < kBusy; ++i) {
    const std::string n = std::to_string(i) + ";";
    EXPECT_EQ(replies[i].get(), n + n + n + n + n);
  }
  // The idle connections are still served.
  EXPECT_EQ(idle.front()->Exchange(MakeRequest("GET", "/ver")).Status, 200);
  EXPECT_EQ(idle.back()->Exchange("TP/1.1\r\nHost: x\r\n\r\n").Status, 200);
  server->SetActive(false);
  // Closing the server also shuts connections that never sent anything.
  EXPECT_TRUE(idle[kIdle / 2]->ClosedByServer());
}

TEST(ServerLifecycleTest, BadInputGetsAPlainRefusalAndTheServerGoesOn) {
  auto server = MakeTestServer();
  // Small limits keep each oversized case cheap to send: 4096 header bytes and 1024 body bytes.
  server->Limits.MaxHeaderBytes = 4096;
  server->Limits.MaxBodyBytes = 1024;
  server->SetActive(true);
  // Every refusal is plain text with a non-empty body and ends the connection. Nine blank lines
  // before a request are refused, and a 10000-byte header gives 431. The chunk size 800 is hex for
  // 2048 bytes, over the 1024 limit, so it gets 413 like the 2000-byte fixed-length body.
  const std::pair<std::string, int> cases[] = {
      {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), 400},
      {"\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nGET /ver HTTP/1.0\r\n\r\n", 400},
      {"GET /ver HTTP/1.1 extra\r\n\r\n", 400},
      {"GET /ver\r\n\r\n", 400},
      {"GET /ver HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
      {"GET /ver HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
      {"GET /ver HTTP/1.1\r\nX-Big: " + std::string(10000, 'a') + "\r\n\r\n", 431},
      {MakeRequest("POST", "/ver", {}, std::string(2000, 'b')), 413},
      {"POST /ver HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" +
           std::string(2048, 'c') + "\r\n0\r\n\r\n",
       413},
  };
  for (const auto& [bytes, status] : cases) {
    SCOPED_TRACE(bytes.substr(0, 30));
    RawHttpClient client(server->BoundPort());
    const RawReply reply = client.Exchange(bytes);
    EXPECT_EQ(reply.Status, status);
    EXPECT_EQ(reply.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(reply.Body.empty());
    EXPECT_TRUE(client.ClosedByServer());
  }
  {
    // One client leaves partway through its request line, and the next leaves before reading a
    // 20000000-byte reply.
    RawHttpClient client(server->BoundPort());
    client.Send("GET /ver HTT");  // half a request, then the client leaves
  }
  {
    RawHttpClient client(server->BoundPort());
    client.Send(MakeRequest("GET", "/large?size=20000000"));  // leaves before the reply is read
  }
  // The server still answers a new client after both abandoned connections.
  EXPECT_TRUE(Serves(server->BoundPort()));
}

TEST(ServerLifecycleTest, DestructorClosesAnOpenServer) {
  std::uint16_t port = 0;
  auto client = std::unique_ptr<RawHttpClient>();
  {
    auto server = MakeTestServer();
    // The server is destroyed while still open at the end of this block, with a client connected.
    server->SetActive(true);
    port = server->BoundPort();
    client = std::make_unique<RawHttpClient>(port);
    EXPECT_EQ(client->Exchange(MakeRequest("GET", "/ver")).Status, 200);
  }
  // Destruction alone closes the client's connection and frees the port.
  EXPECT_TRUE(client->ClosedByServer());
  EXPECT_FALSE(Serves(port));
}

}  // namespace
