/*
 * Implements the test client. The constructor opens a loopback TCP socket with send and receive
 * timeouts, and Send and TrySend push whole requests. The reading methods pull from the socket
 * into buffer_, which keeps any bytes past one reply for the next read. ReadReply and
 * ReadHeadReply both parse a head through ReadReplyHead, and only ReadReply then takes a
 * Content-Length body. The two Closed checks read and discard whatever arrives, outside buffer_.
 */
#include "RawHttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Used for both SO_RCVTIMEO and SO_SNDTIMEO, so a blocked recv or send fails after this many
// seconds instead of hanging.
constexpr int kReceiveWaitSeconds = 10;

// Compares byte by byte ignoring ASCII case, so "content-length" matches "Content-Length"; the
// unsigned char cast keeps bytes above 127 out of the negative range that tolower does not accept.
bool SameAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

// Scans in received order, so with a repeated header the first one wins.
std::optional<std::string> RawReply::Header(const std::string& name) const {
  for (const auto& [key, value] : Headers) {
    if (SameAscii(key, name)) return value;
  }
  return std::nullopt;
}

RawHttpClient::RawHttpClient(std::uint16_t port, bool ipv6) {
  socket_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (socket_ < 0) throw std::runtime_error("socket failed");
  timeval wait{kReceiveWaitSeconds, 0};
  ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  int result = -1;
  if (ipv6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    result = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    result = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // A throwing constructor runs no destructor, so the socket is closed here before the throw.
  if (result != 0) {
    ::close(socket_);
    throw std::runtime_error(std::string("connect failed: ") + std::strerror(errno));
  }
}

RawHttpClient::~RawHttpClient() {
  if (socket_ >= 0) ::close(socket_);
}

void RawHttpClient::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return rather than SIGPIPE;
    // partial sends loop on the remainder.
    const ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    sent += static_cast<std::size_t>(n);
  }
}

bool RawHttpClient::FillBuffer() {
  char chunk[16384];
  const ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
  // Zero is end of stream, and negative is an error or the receive timeout; callers treat both as
  // the connection ending.
  if (n <= 0) return false;
  buffer_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

bool RawHttpClient::TrySend(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

RawReply RawHttpClient::ReadReply() {
  RawReply reply = ReadReplyHead();
  // A reply without Content-Length is read as having an empty body.
  const std::size_t length = std::stoul(reply.Header("Content-Length").value_or("0"));
  while (buffer_.size() < length) {
    if (!FillBuffer()) throw std::runtime_error("connection ended inside a reply body");
  }
  reply.Body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  return reply;
}

RawReply RawHttpClient::ReadHeadReply() { return ReadReplyHead(); }

RawReply RawHttpClient::ReadReplyHead() {
  std::size_t headEnd;
  // Reads until the blank line appears anywhere in buffer_; bytes past it stay there for the body
  // or the next reply.
  while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!FillBuffer()) throw std::runtime_error("connection ended before a reply head");
  }
  RawReply reply;
  const std::string head = buffer_.substr(0, headEnd);
  std::size_t lineEnd = head.find("\r\n");
  reply.StatusLine = head.substr(0, lineEnd);
  // Takes the three digits after "HTTP/1.1 ", so "HTTP/1.1 404 Not Found" gives 404.
  reply.Status = std::stoi(reply.StatusLine.substr(9, 3));
  while (lineEnd != std::string::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line =
        head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const std::size_t colon = line.find(':');
    // "Content-Length: 2" splits into the name "Content-Length" and, once leading spaces are
    // stripped, the value "2".
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.Headers.emplace_back(line.substr(0, colon), value);
  }
  // Drops the head and its four-byte terminator, leaving buffer_ at the first body byte.
  buffer_.erase(0, headEnd + 4);
  return reply;
}

bool RawHttpClient::ClosedByServer() {
  char chunk[4096];
  while (true) {
    const ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
    if (n == 0) return true;
    // Because of the receive timeout, a silent but open connection ends here in a timeout error
    // and reports false; data that still arrives is discarded while looping.
    if (n < 0) return errno == ECONNRESET;
  }
}

bool RawHttpClient::ClosedByServerAlready() {
  char chunk[4096];
  while (true) {
    // MSG_DONTWAIT makes an empty, still-open socket return an error at once, which reads as not
    // closed.
    const ssize_t n = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;
  }
}

std::string MakeRequest(const std::string& method, const std::string& target,
                        const std::vector<std::string>& headerLines, const std::string& body) {
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n";
  for (const auto& line : headerLines) request += line + "\r\n";
  // Only a non-empty body gets a Content-Length line; MakeRequest("GET", "/api/quick") yields "GET
  // /api/quick HTTP/1.1\r\nHost: localhost\r\n\r\n".
  if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  return request;
}
