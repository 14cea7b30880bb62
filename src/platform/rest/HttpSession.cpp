#include "platform/rest/HttpSession.h"

#include <algorithm>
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
// The bytes a draining connection reads (and drops) at a time.
constexpr std::size_t kDrainChunkBytes = 4096;
// How often a connection that waits for room in the memory budget looks again.
constexpr std::chrono::milliseconds kRoomPollTime{100};
// A complete request is held about three times until its reply is written: as read, as the
// handler's parameter list and as its request text.
constexpr std::size_t kRoutedRequestCopies = 3;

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

ReplyBytes ReplyTextFor(const RestReply& reply, const HttpSession::ReplyFraming& framing) {
  return framing.HeadRequest ? HeadReplyText(reply, framing.KeepAlive, framing.Version)
                             : ReplyText(reply, framing.KeepAlive, framing.Version);
}

}  // namespace

HttpSession::HttpSession(asio::ip::tcp::socket socket, std::shared_ptr<HttpServerContext> context,
                         WaitingConnections& waiting)
    : stream_(std::move(socket)),
      buffer_(ReadBufferBytes(context->Limits)),
      context_(std::move(context)),
      waiting_(waiting),
      memory_(context_->Budget, *this),
      roomTimer_(stream_.get_executor()) {
  // Writes that the socket cannot take at once report so rather than wait (see WriteAtOnce).
  beast::error_code ignored;
  stream_.socket().non_blocking(true, ignored);
}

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
  asio::dispatch(stream_.get_executor(),
                 [self = shared_from_this()] { self->Guarded([&self] { self->AwaitRequest(); }); });
}

void HttpSession::StartMakingRoom() {
  asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
    if (!self->waiting_.CloseOldest()) {
      self->CloseSocket();
      return;
    }
    try {
      self->Start();
    } catch (...) {
      self->CloseSocket();
    }
  });
}

// Without memory to hand the closing over, the connection ends with its deadlines.
void HttpSession::Close() {
  try {
    asio::post(stream_.get_executor(), [self = shared_from_this()] { self->CloseAfterReply(); });
  } catch (...) {
  }
}

// Holds no strong reference while the budget's lock is held: the last one let go there would
// end the session, whose charge takes that lock. Once on its thread, the connection closes only
// if it is still what the budget chose to shed (its request may have become complete meanwhile).
void HttpSession::Shed() noexcept {
  try {
    asio::post(stream_.get_executor(), [weak = weak_from_this()] {
      const auto self = weak.lock();
      if (self && self->memory_.Shed()) self->CloseSocket();
    });
  } catch (...) {
    // Without memory to hand the closing over, the connection ends with its deadlines.
  }
}

// A lane posts its handler's result before closing begins, so a reply of a finished handler is
// being written by now: the connection ends once it is written (the server bounds how long it waits
// for that, see HttpServerRuntime); any other connection ends at once.
void HttpSession::CloseAfterReply() {
  closing_ = true;
  if (!writing_) CloseSocket();
}

// Bytes already buffered (a pipelined request) have begun the next request; otherwise the
// connection is idle until its first byte arrives, and keeps no read buffer meanwhile.
void HttpSession::AwaitRequest() {
  waiting_.Add(*this);
  parser_.emplace(context_->Limits);
  phase_ = ReadPhase::Idle;
  memory_.SetRank(ShedRank::Kept);
  if (buffer_.size() == 0) buffer_.shrink_to_fit();
  Recount();
  if (context_->Budget.Over()) {
    WaitForRoom();
    return;
  }
  waitingForRoomSince_.reset();
  if (buffer_.size() > 0) {
    ParseBuffered();
    return;
  }
  stream_.expires_after(context_->Limits.IdleDeadline);
  ReadMore();
}

void HttpSession::WaitForRoom() {
  const auto now = std::chrono::steady_clock::now();
  if (!waitingForRoomSince_) waitingForRoomSince_ = now;
  if (now - *waitingForRoomSince_ >= context_->Limits.IdleDeadline) {
    CloseSocket();
    return;
  }
  roomTimer_.expires_after(kRoomPollTime);
  roomTimer_.async_wait([self = shared_from_this()](const beast::error_code& error) {
    if (error || !self->stream_.socket().is_open()) return;
    self->Guarded([&self] { self->AwaitRequest(); });
  });
}

// The buffer grows from a small first read as bytes arrive, so an idle connection holds little.
void HttpSession::ReadMore() {
  const std::size_t size = beast::read_size(buffer_, kReadChunkBytes);
  if (size == 0) {
    Refuse(http::error::buffer_overflow);
    return;
  }
  const auto space = buffer_.prepare(size);
  Recount();
  stream_.async_read_some(
      space, [self = shared_from_this()](const beast::error_code& error, std::size_t bytes) {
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
  Guarded([this] { ParseBuffered(); });
}

void HttpSession::ParseBuffered() {
  const beast::error_code error = PutBuffered(*parser_, buffer_);
  Recount();
  if (error && error != http::error::need_more) {
    Refuse(error);
    return;
  }
  if (parser_->is_done()) {
    OnRequest();
    return;
  }
  memory_.SetRank(ShedRank::IncompleteRequest);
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
                      self->Guarded([&self] {
                        self->stream_.expires_after(self->context_->Limits.BodyDeadline);
                        self->ReadMore();
                      });
                    });
}

// CONNECT gets the default reply and the connection closes after it, so that no tunnel bytes are
// read as requests. The request's memory stays charged to the connection until its reply is
// written: the handler's job holds the connection alive meanwhile.
void HttpSession::OnRequest() {
  WaitingConnections::Remove(*this);
  memory_.SetRank(ShedRank::Kept);
  const http::verb method = parser_->Method();
  ReplyFraming framing;
  framing.KeepAlive = parser_->keep_alive() && method != http::verb::connect;
  framing.Version = parser_->Version() == kHttp10 ? kHttp10 : kHttp11;
  framing.HeadRequest = method == http::verb::head;
  requestBytes_ = kRoutedRequestCopies * parser_->HeldBytes();
  RestRequest request = std::move(parser_->Request());
  parser_.reset();
  if (buffer_.size() == 0) buffer_.shrink_to_fit();
  Recount();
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
  bool queued = false;
  try {
    const std::string lane = routed->Lane();
    auto pending = std::make_shared<RoutedRequest>(std::move(*routed));
    queued = context_->Lanes.Post(lane, [self = shared_from_this(), pending, framing] {
      pending->RunHandler();
      asio::post(self->stream_.get_executor(), [self, pending, framing]() mutable {
        RestReply reply = RunRouted(*pending, framing);
        self->WriteReply(std::move(reply), framing);
      });
    });
  } catch (...) {
    // No lane could take the request (its thread could not start, memory ran out).
    framing.KeepAlive = false;
    WriteReply(InternalErrorReply(), framing);
    return;
  }
  if (!queued) CloseSocket();
}

// Never throws: a reply that cannot be made becomes a short 500 after which the connection
// closes, and a connection that cannot even send that is closed.
void HttpSession::WriteReply(RestReply reply, ReplyFraming framing) {
  try {
    replyText_ = ReplyTextFor(reply, framing);
  } catch (...) {
    try {
      framing.KeepAlive = false;
      replyText_ = ReplyTextFor(InternalErrorReply(), framing);
    } catch (...) {
      CloseSocket();
      return;
    }
  }
  requestBytes_ = 0;
  written_ = 0;
  keepAlive_ = framing.KeepAlive;
  writing_ = true;
  try {
    Recount();
    WriteAtOnce();
  } catch (...) {
    CloseSocket();
  }
}

// Most replies fit into the socket's send buffer and are written here without waiting; the rest
// of a reply that does not fit is written as the client takes it, and until then the client
// counts as one that does not read its reply. A reply written whole goes on from a fresh handler,
// so that pipelined requests answered at once never nest.
void HttpSession::WriteAtOnce() {
  beast::error_code error;
  written_ = stream_.socket().write_some(asio::buffer(replyText_), error);
  if (error && error != asio::error::would_block && error != asio::error::try_again) {
    CloseSocket();
    return;
  }
  if (written_ < replyText_.size()) {
    memory_.SetRank(ShedRank::UnreadReply);
    WriteSome();
    return;
  }
  asio::post(stream_.get_executor(), [self = shared_from_this()] { self->OnWrite({}, 0); });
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

// A written reply's memory goes back at once, so an idle connection holds no reply.
void HttpSession::OnWrite(const beast::error_code& error, std::size_t bytes) {
  if (error) {
    CloseSocket();
    return;
  }
  written_ += bytes;
  if (written_ < replyText_.size()) {
    Guarded([this] { WriteSome(); });
    return;
  }
  writing_ = false;
  ReplyBytes().swap(replyText_);
  Guarded([this] {
    memory_.SetRank(ShedRank::Kept);
    Recount();
    if (closing_) {
      CloseSocket();
      return;
    }
    if (!keepAlive_) {
      DrainAndClose();
      return;
    }
    AwaitRequest();
  });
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
  buffer_.consume(buffer_.size());
  buffer_.shrink_to_fit();
  DrainSome();
}

// The bytes read are never committed: each read reuses the same space.
void HttpSession::DrainSome() {
  const auto space = buffer_.prepare(kDrainChunkBytes);
  Recount();
  stream_.async_read_some(space,
                          [self = shared_from_this()](const beast::error_code& error, std::size_t) {
                            if (error) {
                              self->CloseSocket();
                              return;
                            }
                            self->Guarded([&self] { self->DrainSome(); });
                          });
}

void HttpSession::CloseWaiting() { CloseSocket(); }

void HttpSession::CloseSocket() {
  WaitingConnections::Remove(*this);
  roomTimer_.cancel();
  beast::error_code ignored;
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
}

void HttpSession::Recount() {
  std::size_t bytes = buffer_.capacity() + requestBytes_ + replyText_.capacity();
  if (parser_) bytes += parser_->HeldBytes();
  memory_.Set(bytes);
}

template <typename Step>
void HttpSession::Guarded(Step step) noexcept {
  try {
    step();
  } catch (...) {
    Fail();
  }
}

// A request has begun once bytes of it were read; one whose handler runs or whose reply is being
// written never comes here (a reply being written cannot be replaced).
void HttpSession::Fail() noexcept {
  const bool requestBegun = phase_ != ReadPhase::Idle || buffer_.size() > 0;
  if (writing_ || closing_ || !requestBegun || !stream_.socket().is_open()) {
    CloseSocket();
    return;
  }
  WaitingConnections::Remove(*this);
  parser_.reset();
  try {
    WriteReply(InternalErrorReply(), ReplyFraming{false, kHttp11, false});
  } catch (...) {
    CloseSocket();
  }
}
