#pragma once
// A small HTTP/1.1 client for tests: one request per connection to 127.0.0.1, every step
// bounded by a deadline so a test never hangs on a server that does not answer.

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace http_test {

struct Reply {
  int status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // in order of arrival

  // The first header of that name (ASCII case ignored), or nullopt.
  std::optional<std::string> Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (boost::beast::iequals(key, name)) return value;
    }
    return std::nullopt;
  }
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Sends one request and reads the reply; throws std::runtime_error on a network failure or
// when the deadline passes.
inline Reply Request(std::uint16_t port, const std::string& method, const std::string& target,
                     const HeaderList& headers = {},
                     std::chrono::seconds deadline = std::chrono::seconds(15)) {
  namespace beast = boost::beast;
  namespace http = beast::http;
  namespace asio = boost::asio;
  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::flat_buffer buffer;
  http::request<http::string_body> request(http::string_to_verb(method), target, 11);
  if (request.method() == http::verb::unknown) request.method_string(method);
  request.set(http::field::host, "127.0.0.1");
  for (const auto& [name, value] : headers) request.insert(name, value);
  request.prepare_payload();
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  if (method == "HEAD") parser.skip(true);

  beast::error_code failure;
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  stream.expires_after(deadline);
  stream.async_connect(endpoint, [&](beast::error_code error) {
    if (error) {
      failure = error;
      return;
    }
    http::async_write(stream, request, [&](beast::error_code error, std::size_t) {
      if (error) {
        failure = error;
        return;
      }
      http::async_read(stream, buffer, parser,
                       [&](beast::error_code error, std::size_t) { failure = error; });
    });
  });
  io.run();
  if (failure) throw std::runtime_error(method + " " + target + ": " + failure.message());

  Reply reply;
  const auto& response = parser.get();
  reply.status = static_cast<int>(response.result_int());
  reply.body = response.body();
  for (const auto& field : response) {
    reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  return reply;
}

inline Reply Get(std::uint16_t port, const std::string& target, const HeaderList& headers = {}) {
  return Request(port, "GET", target, headers);
}

// True when a TCP connection to 127.0.0.1:port is accepted within the deadline.
inline bool CanConnect(std::uint16_t port,
                       std::chrono::seconds deadline = std::chrono::seconds(5)) {
  namespace asio = boost::asio;
  asio::io_context io;
  boost::beast::tcp_stream stream(io);
  boost::beast::error_code failure;
  stream.expires_after(deadline);
  stream.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                       [&](boost::beast::error_code error) { failure = error; });
  io.run();
  return !failure;
}

}  // namespace http_test
