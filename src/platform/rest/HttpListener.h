#pragma once
// Accepts connections on one listening socket and starts a session for each, handing the
// connections to the I/O contexts in turn (each context is run by one thread, so a session's
// handlers run one at a time). At the open-file limit it keeps accepting: a connection that eats
// into the reserved descriptors, or a failed accept for want of one, first closes the connection
// that has waited longest without a complete request. A connection that cannot be started (memory
// running out) is dropped, and accepting goes on after a pause. Owned by the server runtime and by
// its pending accept.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/rest/HttpServerContext.h"

// The message of a failed opening when another socket listens on the port.
inline constexpr std::string_view kPortInUseMessage =
    "Could not bind socket. Address and port are already in use.";

using ConnectionExecutor = boost::asio::io_context::executor_type;

class HttpListener : public std::enable_shared_from_this<HttpListener> {
 public:
  // Opens, binds and listens; throws ESocketError when that fails.
  // connectionExecutors: not empty; each must run its handlers on one thread; the i-th is the
  // thread of context->Waiting[i].
  HttpListener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
               std::shared_ptr<HttpServerContext> context,
               std::vector<ConnectionExecutor> connectionExecutors);

  void Start();
  // Stops listening; callable from any thread.
  void Close();
  unsigned short Port() const { return port_; }

 private:
  void Accept();
  // Handles one accept's outcome and accepts again (or later); throws when memory runs out.
  void OnAccepted(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket,
                  std::size_t index);
  // Starts the session of an accepted socket on the index-th executor; throws when it cannot.
  void StartSession(boost::asio::ip::tcp::socket socket, std::size_t index);
  void AcceptLater();
  // Closes the longest-waiting connection of the next I/O thread, then accepts again.
  void MakeRoomThenAccept();
  std::size_t NextExecutor();

  const std::vector<ConnectionExecutor> connectionExecutors_;
  std::size_t nextExecutor_ = 0;  // used on the acceptor's strand only
  boost::asio::ip::tcp::acceptor acceptor_;
  // Delays the next accept after a failed one (out of descriptors...), on the acceptor's strand.
  boost::asio::steady_timer retryTimer_;
  std::shared_ptr<HttpServerContext> context_;
  unsigned short port_ = 0;
};
