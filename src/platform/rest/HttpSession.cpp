#include "platform/rest/HttpSession.h"

#include <algorithm>
#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>
#include <chrono>
#include <string_view>

#include "platform/rest/HttpRequestReader.h"
#include "platform/rest/HttpVersion.h"
#include "platform/rest/ReplyText.h"
#include "platform/rest/RequestRouter.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// How long a refused connection may go on sending before it is cut.
constexpr std::chrono::seconds kDrainTime{2};
// The most bytes one read asks for.
constexpr std::size_t kReadChunkBytes = 16 * 1024;

RestReply InternalErrorReply() { return {500, "Internal server error", RestReplyKind::Refusal}; }

// Runs the request's handler (if any) and returns its reply; a failure outside the handler (the
// reply's compression) becomes a 500 reply after which the connection closes.
RestReply RunRouted(RoutedRequest& routed, HttpSession::ReplyFraming& framing) {
  try {
    return routed.Run();
  } catch (...) {
    framing.KeepAlive = false;
    return InternalErrorReply();
  }
}

}  // namespace

HttpSession::HttpSession(asio::ip::tcp::socket socket, std::shared_ptr<HttpServerContext> context,
                         WaitingConnections& waiting)
    : stream_(std::move(socket)),
      buffer_(ReadBufferBytes(context->Limits)),
      context_(std::move(context)),
      waiting_(waiting) {}

// A session is in its thread's waiting list only while a read is pending on that thread, so the
// destructor, wherever it runs, finds it there only when that thread is gone (server closing).
HttpSession::~HttpSession() {
  WaitingConnections::Remove(*this);
  context_->Connections.Remove(this);
}

void HttpSession::Start() {
  if (!context_->Connections.Add(shared_from_this())) {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->CloseSocket(); });
    return;
  }
  asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->AwaitRequest(); });
}

void HttpSession::StartMakingRoom() {
  asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
    if (self->waiting_.CloseOldest()) {
      self->Start();
    } else {
      self->CloseSocket();
    }
  });
}

void HttpSession::Close() {
  asio::post(stream_.get_executor(), [self = shared_from_this()] { self->CloseAfterReply(); });
}

// A worker posts its reply before closing begins, so a reply of a finished handler is being
// written by now: the connection ends once it is written (the server bounds how long it waits
// for that, see HttpServerRuntime); any other connection ends at once.
void HttpSession::CloseAfterReply() {
  closing_ = true;
  if (!writing_) CloseSocket();
}

// Bytes already buffered (a pipelined request) have begun the next request; otherwise the
// connection is idle until its first byte arrives.
void HttpSession::AwaitRequest() {
  waiting_.Add(*this);
  parser_.emplace(context_->Limits);
  phase_ = ReadPhase::Idle;
  if (buffer_.size() > 0) {
    ParseBuffered();
    return;
  }
  stream_.expires_after(context_->Limits.IdleDeadline);
  ReadMore();
}

// The buffer grows from a small first read as bytes arrive, so an idle connection holds little.
void HttpSession::ReadMore() {
  const std::size_t size = beast::read_size(buffer_, kReadChunkBytes);
  if (size == 0) {
    Refuse(http::error::buffer_overflow);
    return;
  }
  stream_.async_read_some(
      buffer_.prepare(size),
      [self = shared_from_this()](const beast::error_code& error, std::size_t bytes) {
        self->OnBytes(error, bytes);
      });
}

// A connection that ends, fails, times out or is closed gets no reply, also halfway through a
// request.
void HttpSession::OnBytes(const beast::error_code& error, std::size_t bytes) {
  if (error) {
    CloseSocket();
    return;
  }
  buffer_.commit(bytes);
  ParseBuffered();
}

void HttpSession::ParseBuffered() {
  const beast::error_code error = PutBuffered(*parser_, buffer_);
  if (error && error != http::error::need_more) {
    Refuse(error);
    return;
  }
  if (parser_->is_done()) {
    OnRequest();
    return;
  }
  // The deadlines run from a request's first byte and from its header's end.
  if (phase_ == ReadPhase::Idle) {
    phase_ = ReadPhase::Header;
    stream_.expires_after(context_->Limits.HeaderDeadline);
  }
  if (parser_->is_header_done() && phase_ == ReadPhase::Header) {
    phase_ = ReadPhase::Body;
    if (parser_->ExpectsContinue()) {
      SendContinue();
      return;
    }
    stream_.expires_after(context_->Limits.BodyDeadline);
  }
  ReadMore();
}

// A client that waits for "100 Continue" before sending its body gets it once the head is read.
void HttpSession::SendContinue() {
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  stream_.expires_after(context_->Limits.WriteDeadline);
  asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                    [self = shared_from_this()](const beast::error_code& error, std::size_t) {
                      if (error) {
                        self->CloseSocket();
                        return;
                      }
                      self->stream_.expires_after(self->context_->Limits.BodyDeadline);
                      self->ReadMore();
                    });
}

// CONNECT gets the default reply and the connection closes after it, so that no tunnel bytes are
// read as requests.
void HttpSession::OnRequest() {
  WaitingConnections::Remove(*this);
  const http::verb method = parser_->Method();
  ReplyFraming framing;
  framing.KeepAlive = parser_->keep_alive() && method != http::verb::connect;
  framing.Version = parser_->Version() == kHttp10 ? kHttp10 : kHttp11;
  framing.HeadRequest = method == http::verb::head;
  RestRequest request = std::move(parser_->Request());
  parser_.reset();
  Dispatch(std::move(request), framing);
}

// A handler that never waits runs here on the I/O thread, saving two thread hand-offs. Any other
// runs on its event's lane, so that a request waiting for its database holds no thread and
// never holds up other connections. The lane's thread runs only the handler (the database turn,
// then the JSON text: built there, right after the turn, it costs under 1 % of the turn for the
// routes' usual replies, measured 0.5 µs of tovrel's 140 µs and 16 µs of a ten-sample him's
// 2.2 ms, so moving it to the I/O thread would gain the lane little and cost the handlers their
// signature) and hands the reply at once to this connection's executor, which compresses and
// frames it there, off the lane. When the server is closing, the lane refuses the request or drops
// it unrun, and the connection closes without a reply.
void HttpSession::Dispatch(RestRequest request, ReplyFraming framing) {
  if (context_->Connections.Closing()) return;
  std::optional<RoutedRequest> routed;
  try {
    routed.emplace(RouteRestRequest(request, context_->ModuleFactory));
  } catch (...) {
    framing.KeepAlive = false;
    WriteReply(InternalErrorReply(), framing);
    return;
  }
  if (routed->Lane().empty()) {
    RestReply reply = RunRouted(*routed, framing);
    WriteReply(std::move(reply), framing);
    return;
  }
  const std::string lane = routed->Lane();
  auto pending = std::make_shared<RoutedRequest>(std::move(*routed));
  const bool queued = context_->Lanes.Post(lane, [self = shared_from_this(), pending, framing] {
    pending->RunHandler();
    asio::post(self->stream_.get_executor(), [self, pending, framing]() mutable {
      RestReply reply = RunRouted(*pending, framing);
      self->WriteReply(std::move(reply), framing);
    });
  });
  if (!queued) CloseSocket();
}

void HttpSession::WriteReply(RestReply reply, ReplyFraming framing) {
  if (framing.HeadRequest) reply.Body.clear();
  replyText_ = ReplyText(reply, framing.KeepAlive, framing.Version);
  written_ = 0;
  keepAlive_ = framing.KeepAlive;
  writing_ = true;
  WriteSome();
}

// Each write that makes progress renews the write deadline.
void HttpSession::WriteSome() {
  stream_.expires_after(context_->Limits.WriteDeadline);
  stream_.async_write_some(
      asio::buffer(replyText_) + written_,
      [self = shared_from_this()](const beast::error_code& error, std::size_t bytes) {
        self->OnWrite(error, bytes);
      });
}

void HttpSession::OnWrite(const beast::error_code& error, std::size_t bytes) {
  if (error) {
    CloseSocket();
    return;
  }
  written_ += bytes;
  if (written_ < replyText_.size()) {
    WriteSome();
    return;
  }
  writing_ = false;
  if (closing_) {
    CloseSocket();
    return;
  }
  if (!keepAlive_) {
    DrainAndClose();
    return;
  }
  AwaitRequest();
}

void HttpSession::Refuse(const beast::error_code& error) {
  WaitingConnections::Remove(*this);
  parser_.reset();
  WriteReply(RefusalFor(error), ReplyFraming{false, kHttp11, false});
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

void HttpSession::CloseWaiting() { CloseSocket(); }

void HttpSession::CloseSocket() {
  WaitingConnections::Remove(*this);
  beast::error_code ignored;
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
}
