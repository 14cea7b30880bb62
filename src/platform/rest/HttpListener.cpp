/*
 * Runs one accept loop on the acceptor's strand: each accept puts its socket on the next
 * connection executor in turn and starts a session there. Failed accepts go on after a 50 ms
 * pause. Running out of descriptors first has the matching I/O thread close its longest-waiting
 * connection.
 */
#include "platform/rest/HttpListener.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <cerrno>

#include "platform/rest/HttpSession.h"
#include "platform/rtl/Exceptions.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

[[noreturn]] void ThrowSocketError(const boost::system::error_code& error, const char* step) {
  // A port in use gives the fixed kPortInUseMessage; any other failure names the step, e.g. "Could
  // not bind socket: ...".
  if (error == asio::error::address_in_use) throw ESocketError(std::string(kPortInUseMessage));
  throw ESocketError(std::string("Could not ") + step + " socket: " + error.message());
}

}  // namespace

HttpListener::HttpListener(asio::io_context& io, const tcp::endpoint& endpoint,
                           std::shared_ptr<HttpServerContext> context,
                           std::vector<ConnectionExecutor> connectionExecutors)
    : connectionExecutors_(std::move(connectionExecutors)),
      acceptor_(asio::make_strand(io)),
      retryTimer_(acceptor_.get_executor()),
      context_(std::move(context)) {
  boost::system::error_code error;
  acceptor_.open(endpoint.protocol(), error);
  if (error) ThrowSocketError(error, "open");
  // A restart may bind while connections of the previous run linger in TIME_WAIT; a port that
  // another socket listens on still fails to bind.
  acceptor_.set_option(asio::socket_base::reuse_address(true), error);
  // Dual-stack: an IPv6 listener also takes IPv4 clients. A failure here is ignored, like
  // reuse_address.
  if (endpoint.address().is_v6()) acceptor_.set_option(asio::ip::v6_only(false), error);
  acceptor_.bind(endpoint, error);
  if (error) ThrowSocketError(error, "bind");
  acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error) ThrowSocketError(error, "listen on");
  // Read back from the bound socket, so a requested port 0 reports the port the system chose.
  port_ = acceptor_.local_endpoint(error).port();
}

void HttpListener::Start() { Accept(); }

void HttpListener::Close() {
  // Posted so the acceptor and timer are touched only on their strand; self keeps the listener
  // alive until it runs.
  asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->acceptor_.close(ignored);
    self->retryTimer_.cancel();
  });
}

std::size_t HttpListener::NextExecutor() {
  const std::size_t index = nextExecutor_;
  // Round robin: with three executors the indices go 0, 1, 2, 0. The list must not be empty.
  nextExecutor_ = (nextExecutor_ + 1) % connectionExecutors_.size();
  return index;
}

void HttpListener::Accept() {
  const std::size_t index = NextExecutor();
  // The socket is created on the chosen executor, so the session's handlers run on that thread;
  // index picks the matching Waiting list.
  acceptor_.async_accept(
      connectionExecutors_[index], [self = shared_from_this(), index](
                                       const boost::system::error_code& error, tcp::socket socket) {
        // After Close the loop ends here: no further accept is started.
        if (error == asio::error::operation_aborted || !self->acceptor_.is_open()) return;
        try {
          self->OnAccepted(error, std::move(socket), index);
        } catch (...) {
          // Memory running out, say: that connection is dropped (its socket closes with it),
          // and the listener goes on after a pause.
          try {
            self->AcceptLater();
          } catch (...) {
          }
        }
      });
}

void HttpListener::OnAccepted(const boost::system::error_code& error, tcp::socket socket,
                              std::size_t index) {
  // EMFILE (no_descriptors) or the system-wide ENFILE: making room replaces the pause.
  if (error == asio::error::no_descriptors || error.value() == ENFILE) {
    MakeRoomThenAccept();
    return;
  }
  if (error) {
    // Out of buffer space and the like: the listener goes on serving after a pause.
    AcceptLater();
    return;
  }
  // Accept is reached only if the session started; a throw goes to the pause in Accept's handler.
  StartSession(std::move(socket), index);
  Accept();
}

void HttpListener::StartSession(tcp::socket socket, std::size_t index) {
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  // A descriptor numbered at or above the threshold eats into the reserve, so the session first
  // makes room.
  const bool inReserve =
      static_cast<std::size_t>(socket.native_handle()) >= context_->ReserveThreshold;
  auto session =
      std::make_shared<HttpSession>(std::move(socket), context_, context_->Waiting[index]);
  if (inReserve) {
    session->StartMakingRoom();
  } else {
    session->Start();
  }
}

void HttpListener::MakeRoomThenAccept() {
  const std::size_t index = NextExecutor();
  // CloseOldest runs on the thread owning Waiting[index]; its result goes back to the acceptor's
  // strand. Nothing closed means a pause instead.
  asio::post(connectionExecutors_[index], [self = shared_from_this(), index] {
    const bool closed = self->context_->Waiting[index].CloseOldest();
    asio::post(self->acceptor_.get_executor(), [self, closed] {
      if (!self->acceptor_.is_open()) return;
      if (closed) {
        self->Accept();
      } else {
        self->AcceptLater();
      }
    });
  });
}

void HttpListener::AcceptLater() {
  retryTimer_.expires_after(std::chrono::milliseconds(50));
  retryTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    // Close's cancel ends the wait with an error, so no accept follows.
    if (!error && self->acceptor_.is_open()) self->Accept();
  });
}
