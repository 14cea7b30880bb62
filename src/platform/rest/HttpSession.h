#pragma once
// One client connection: reads requests asynchronously (no thread is held while it waits), runs
// a handler that never waits at once and hands any other to the worker pool, writes the reply
// and keeps the connection for the next request when the client asks for keep-alive. Owned by the
// shared pointers of its pending operations; it ends when the last one completes.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <memory>
#include <optional>
#include <string>

#include "platform/rest/HttpRequestReader.h"
#include "platform/rest/HttpServerContext.h"
#include "platform/rest/RequestRouter.h"

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // socket's executor must run its handlers one at a time (a context run by one thread, or a
  // strand).
  HttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<HttpServerContext> context);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // Registers the connection and reads the first request.
  void Start();
  // Ends the connection; callable from any thread.
  void Close();

 private:
  void ReadRequest();
  void OnHeader(const boost::beast::error_code& error);
  void ReadBody();
  void OnRead(const boost::beast::error_code& error);
  void Dispatch(RestRequest request, bool keepAlive, unsigned version);
  void Respond(RoutedRequest routed, bool keepAlive, unsigned version);
  void WriteReply(const RestReply& reply, bool keepAlive, unsigned version);
  void OnWrite(bool keepAlive, const boost::beast::error_code& error);
  void Refuse(const boost::beast::error_code& error);
  void DrainAndClose();
  void CloseSocket();

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::shared_ptr<HttpServerContext> context_;
  std::optional<HttpRequestParser> parser_;
  // The reply being written; lives until the write completes.
  std::string replyText_;
};
