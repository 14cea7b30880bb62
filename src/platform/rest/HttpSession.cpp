#include "platform/rest/HttpSession.h"

#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <chrono>

#include "platform/rest/ReplyText.h"
#include "platform/rest/RequestRouter.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// How long a refused connection may go on sending before it is cut.
constexpr std::chrono::seconds kDrainTime{2};

// True for a request that arrived but cannot be read (malformed, over a limit); false for a
// connection that ended, failed or was abandoned halfway through a request, which gets no reply.
bool IsUnreadableRequest(const beast::error_code& error) {
  const auto& httpErrors = beast::error_code(http::error::bad_method).category();
  return error.category() == httpErrors && error != http::error::end_of_stream &&
         error != http::error::partial_message;
}

RestReply InternalErrorReply() { return {500, "Internal server error", RestReplyKind::Refusal}; }

}  // namespace

HttpSession::HttpSession(asio::ip::tcp::socket socket, std::shared_ptr<HttpServerContext> context)
    : stream_(std::move(socket)), context_(std::move(context)) {}

HttpSession::~HttpSession() { context_->Connections.Remove(this); }

void HttpSession::Start() {
  if (!context_->Connections.Add(shared_from_this())) {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->CloseSocket(); });
    return;
  }
  asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->ReadRequest(); });
}

void HttpSession::Close() {
  asio::post(stream_.get_executor(), [self = shared_from_this()] { self->CloseSocket(); });
}

void HttpSession::ReadRequest() {
  parser_.emplace();
  ApplyLimits(*parser_, context_->Limits);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](const beast::error_code& error, std::size_t) {
                            self->OnHeader(error);
                          });
}

// A client that waits for "100 Continue" before sending its body gets it once the head is read.
void HttpSession::OnHeader(const beast::error_code& error) {
  if (error || parser_->is_done()) {
    OnRead(error);
    return;
  }
  const auto expect = parser_->get().find(http::field::expect);
  if (expect == parser_->get().end() || !beast::iequals(expect->value(), "100-continue")) {
    ReadBody();
    return;
  }
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                    [self = shared_from_this()](const beast::error_code& writeError, std::size_t) {
                      if (writeError) {
                        self->CloseSocket();
                        return;
                      }
                      self->ReadBody();
                    });
}

void HttpSession::ReadBody() {
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](const beast::error_code& error, std::size_t) {
                     self->OnRead(error);
                   });
}

void HttpSession::OnRead(const beast::error_code& error) {
  if (!error) {
    const auto& message = parser_->get();
    Dispatch(ToRestRequest(message), message.keep_alive(), message.version());
  } else if (IsUnreadableRequest(error)) {
    Refuse(error);
  } else {
    CloseSocket();
  }
}

// A handler that never waits runs here on the I/O thread, saving two thread hand-overs; any
// other is handed to the worker pool, so that it can never hold up other connections.
void HttpSession::Dispatch(RestRequest request, bool keepAlive, unsigned version) {
  if (context_->Connections.Closing()) return;
  std::optional<RoutedRequest> routed;
  try {
    routed.emplace(RouteRestRequest(request, context_->ModuleFactory));
  } catch (...) {
    WriteReply(InternalErrorReply(), false, version);
    return;
  }
  if (routed->NeverWaits()) {
    Respond(std::move(*routed), keepAlive, version);
    return;
  }
  auto pending = std::make_shared<RoutedRequest>(std::move(*routed));
  context_->Workers.Post([self = shared_from_this(), pending, keepAlive, version] {
    self->Respond(std::move(*pending), keepAlive, version);
  });
}

// The connection has no operation pending while its handler runs, and closing ends connections
// only after the handlers have finished, so the reply's write may start on the handler's thread;
// its completion runs on the connection's strand.
void HttpSession::Respond(RoutedRequest routed, bool keepAlive, unsigned version) {
  RestReply reply;
  try {
    reply = routed.Run();
  } catch (...) {
    reply = InternalErrorReply();
    keepAlive = false;
  }
  WriteReply(reply, keepAlive, version);
}

void HttpSession::WriteReply(const RestReply& reply, bool keepAlive, unsigned version) {
  replyText_ = ReplyText(reply, keepAlive, version);
  asio::async_write(
      stream_, asio::buffer(replyText_),
      [self = shared_from_this(), keepAlive](const beast::error_code& error, std::size_t) {
        self->OnWrite(keepAlive, error);
      });
}

void HttpSession::OnWrite(bool keepAlive, const beast::error_code& error) {
  if (error) {
    CloseSocket();
    return;
  }
  if (!keepAlive) {
    DrainAndClose();
    return;
  }
  ReadRequest();
}

void HttpSession::Refuse(const beast::error_code& error) {
  WriteReply(RefusalFor(error), false, 11);
}

// Stops sending, then reads and discards what the client still sends for a short while, so a
// client that is still writing its request receives the reply rather than a reset.
void HttpSession::DrainAndClose() {
  beast::error_code ignored;
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  stream_.expires_after(kDrainTime);
  auto discard = std::make_shared<std::array<char, 4096>>();
  struct Drainer {
    std::shared_ptr<HttpSession> self;
    std::shared_ptr<std::array<char, 4096>> discard;
    void operator()(const beast::error_code& error, std::size_t) {
      if (error) {
        self->CloseSocket();
        return;
      }
      self->stream_.async_read_some(asio::buffer(*discard), std::move(*this));
    }
  };
  stream_.async_read_some(asio::buffer(*discard), Drainer{shared_from_this(), discard});
}

void HttpSession::CloseSocket() {
  beast::error_code ignored;
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
}
