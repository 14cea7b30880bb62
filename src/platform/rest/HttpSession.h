#pragma once
// One client connection.
//
// Executor rule: everything a connection does runs on its executor (the one I/O thread its
// socket belongs to): reading, parsing, writing, closing, and its place in the thread's list of
// waiting connections. The one exception is a handler that may wait: it runs on the worker pool,
// and the worker posts the finished reply to the connection's executor, which writes it. Close
// may be called from any thread; it posts as well.
//
// A request is read whole under the limits (HttpLimits) before it is handled, and the next one
// is read only after the reply has been written, so a client that never reads its replies holds
// at most one reply and one bounded read buffer. Deadlines: idle before a request's first byte,
// header from that byte, body from the header's end, write for each write that makes no progress.
// Owned by the shared pointers of its pending operations; it ends when the last one completes.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/rest/HttpRequestParser.h"
#include "platform/rest/HttpServerContext.h"
#include "platform/rest/HttpVersion.h"
#include "platform/rest/RestRequest.h"
#include "platform/rest/WaitingConnections.h"

class HttpSession : public std::enable_shared_from_this<HttpSession>, public WaitingConnection {
 public:
  // How the reply to one request is framed.
  struct ReplyFraming {
    bool KeepAlive = false;
    unsigned Version = kHttp11;
    bool HeadRequest = false;  // the reply carries no body bytes
  };

  // socket's executor must run its handlers one at a time (a context run by one thread).
  // waiting: the list of that thread (context->Waiting).
  HttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<HttpServerContext> context,
              WaitingConnections& waiting);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // Registers the connection and waits for its first request.
  void Start();
  // Start for a connection that eats into the reserved descriptors: first closes the connection
  // of this thread that has waited longest without a complete request; when none waits, this
  // one is closed instead.
  void StartMakingRoom();
  // Ends the connection, once a reply being written has been sent; callable from any thread.
  void Close();

 private:
  enum class ReadPhase { Idle, Header, Body };

  void AwaitRequest();
  void ReadMore();
  void OnBytes(const boost::beast::error_code& error, std::size_t bytes);
  void ParseBuffered();
  void SendContinue();
  void OnRequest();
  void Dispatch(RestRequest request, ReplyFraming framing);
  void WriteReply(RestReply reply, ReplyFraming framing);
  void WriteSome();
  void OnWrite(const boost::beast::error_code& error, std::size_t bytes);
  void Refuse(const boost::beast::error_code& error);
  void DrainAndClose();
  void CloseAfterReply();
  void CloseWaiting() override;
  void CloseSocket();

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;  // bounded by ReadBufferBytes
  std::shared_ptr<HttpServerContext> context_;
  WaitingConnections& waiting_;
  std::optional<HttpRequestParser> parser_;  // the request being read
  ReadPhase phase_ = ReadPhase::Idle;
  // The reply being written, how much of it is written, and whether the connection stays.
  std::string replyText_;
  std::size_t written_ = 0;
  bool keepAlive_ = false;
  bool writing_ = false;
  bool closing_ = false;  // the server is closing: end once the reply is written
};
