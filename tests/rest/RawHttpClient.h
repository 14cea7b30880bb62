#pragma once
// A blocking loopback HTTP client on a plain POSIX socket, so tests see the exact bytes of each
// reply. Every receive waits at most a few seconds, so no test hangs on a silent server.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct RawReply {
  std::string StatusLine;
  int Status = 0;
  std::vector<std::pair<std::string, std::string>> Headers;  // in the order received
  std::string Body;

  // The first header of that name (ASCII case ignored), or nullopt.
  std::optional<std::string> Header(const std::string& name) const;
};

class RawHttpClient {
 public:
  // Connects to 127.0.0.1 (or ::1 when ipv6) at port; throws std::runtime_error on failure.
  explicit RawHttpClient(std::uint16_t port, bool ipv6 = false);
  ~RawHttpClient();
  RawHttpClient(const RawHttpClient&) = delete;
  RawHttpClient& operator=(const RawHttpClient&) = delete;

  void Send(const std::string& bytes);
  // Sends as much of bytes as the server takes; false when it stops taking them (it closed).
  bool TrySend(const std::string& bytes);
  // Reads one reply (head and Content-Length body); throws std::runtime_error when the
  // connection ends or stays silent first.
  RawReply ReadReply();
  // Reads the head of a reply to HEAD: whatever follows the head belongs to the next reply.
  RawReply ReadHeadReply();
  // True when the server closes the connection (end of stream or reset) within the wait.
  bool ClosedByServer();
  // True when the server has closed the connection by now; reads what has arrived, never waits.
  bool ClosedByServerAlready();

  // Sends one request and reads its reply.
  RawReply Exchange(const std::string& bytes) {
    Send(bytes);
    return ReadReply();
  }

 private:
  bool FillBuffer();
  RawReply ReadReplyHead();
  int socket_ = -1;
  std::string buffer_;
};

// "GET <target> HTTP/1.1" with a Host header, the extra header lines (each "Name: value") and a
// body with its Content-Length when not empty.
std::string MakeRequest(const std::string& method, const std::string& target,
                        const std::vector<std::string>& headerLines = {},
                        const std::string& body = {});
