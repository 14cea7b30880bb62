#pragma once
// One HTTP request as the REST layer sees it, independent of the socket it came from, and the
// reply the layer makes for it.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct RestRequest {
  std::string Method;   // as received, e.g. "GET"
  std::string Target;   // path and query, as received
  std::string Version;  // "HTTP/1.1"
  // Header lines in the order received: name as sent, value without surrounding blanks.
  std::vector<std::pair<std::string, std::string>> Headers;
  // The size of the body (all chunks together); the body itself is dropped as it arrives.
  std::size_t BodyBytes = 0;

  // The request line: method, target and version separated by one blank.
  std::string RequestLine() const { return Method + " " + Target + " " + Version; }
};

// Which headers a reply carries besides Content-Length.
enum class RestReplyKind {
  Route,    // a reply of the routes: JSON content type, UTF-8 encoding, open origin
  Bare,     // a method the layer does not serve: only the open-origin header
  Refusal,  // a request that could not be read: plain text, the connection is closed
};

struct RestReply {
  int Status = 200;
  std::string Body;
  RestReplyKind Kind = RestReplyKind::Route;
};
