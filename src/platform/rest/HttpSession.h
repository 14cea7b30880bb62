#pragma once
// One client connection.
//
// Executor rule: everything a connection does runs on its executor (the one I/O thread its
// socket belongs to): reading, parsing, writing, closing, and its place in the thread's list of
// waiting connections. The one exception is a handler that may wait: it runs on its event's lane
// (RouteLanes), which posts the handler's result to the connection's executor, where the reply
// is made and written. Close may be called from any thread; it posts as well.
//
// A request is read whole under the limits (HttpLimits) before it is handled (its body counted and
// dropped), and the next one is read only after the reply has been written, so a client that
// never reads its replies holds at most one reply and one bounded read buffer. Deadlines: idle
// before a request's first byte, header from that byte, body from the header's end, write for
// each write that makes no progress.
//
// Memory: the read buffer, the request head, the complete request until its reply is written and
// the reply text until written are charged to the server's budget (MemoryCharge); an idle
// connection keeps no read buffer. While the budget is over, no new request is read; the budget
// may close the connection without a reply while it holds an incomplete request or a reply that
// the client does not take.
//
// Failures: an exception in the connection's code (memory running out, say) gives the request a
// 500 reply when one can still be sent and closes the connection; it never leaves the connection.
// Owned by the shared pointers of its pending operations; it ends when the last one completes.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/rest/HttpRequestParser.h"
#include "platform/rest/HttpRequestReader.h"
#include "platform/rest/HttpServerContext.h"
#include "platform/rest/HttpVersion.h"
#include "platform/rest/MemoryCharge.h"
#include "platform/rest/ReplyText.h"
#include "platform/rest/RestRequest.h"
#include "platform/rest/WaitingConnections.h"

class HttpSession final : public std::enable_shared_from_this<HttpSession>,
                          public WaitingConnection,
                          public Sheddable {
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
  // The memory budget closes the connection without a reply; callable from any thread.
  void Shed() noexcept override;

 private:
  enum class ReadPhase { Idle, Header, Body };

  void AwaitRequest();
  // While the memory budget is over: waits a little, then AwaitRequest again; a connection that
  // waits so longer than the idle deadline is closed.
  void WaitForRoom();
  void ReadMore();
  void OnBytes(const boost::beast::error_code& error, std::size_t bytes);
  void ParseBuffered();
  void SendContinue();
  void OnRequest();
  void Dispatch(RestRequest request, ReplyFraming framing);
  // Makes the reply's text and starts writing it; never throws.
  void WriteReply(RestReply reply, ReplyFraming framing);
  // Writes what the socket takes without waiting; a reply it does not take whole is left for
  // WriteSome, and the client counts as one that does not read its reply.
  void WriteAtOnce();
  void WriteSome();
  void OnWrite(const boost::beast::error_code& error, std::size_t bytes);
  void Refuse(const boost::beast::error_code& error);
  void DrainAndClose();
  void DrainSome();
  void CloseAfterReply();
  void CloseWaiting() override;
  void CloseSocket();
  // Charges what the connection now holds.
  void Recount();
  // Runs step; an exception from it ends in Fail.
  template <typename Step>
  void Guarded(Step step) noexcept;
  // After an exception: a 500 reply when the request can still get one, then close; otherwise
  // close at once.
  void Fail() noexcept;

  boost::beast::tcp_stream stream_;
  ReadBuffer buffer_;  // bounded by ReadBufferBytes
  std::shared_ptr<HttpServerContext> context_;
  WaitingConnections& waiting_;
  MemoryCharge memory_;  // against context_->Budget
  boost::asio::steady_timer roomTimer_;
  // When the connection began to wait for room in the budget; unset while it does not wait.
  std::optional<std::chrono::steady_clock::time_point> waitingForRoomSince_;
  std::optional<HttpRequestParser> parser_;  // the request being read
  ReadPhase phase_ = ReadPhase::Idle;
  // What the complete request being handled holds (its head, parameter list and request text),
  // charged until its reply is written.
  std::size_t requestBytes_ = 0;
  // The reply being written, how much of it is written, and whether the connection stays.
  ReplyBytes replyText_;
  std::size_t written_ = 0;
  bool keepAlive_ = false;
  bool writing_ = false;
  bool closing_ = false;  // the server is closing: end once the reply is written
};
