/*
 * Generates HTTP load by running many client connections on one io_context shared by several
 * threads. Each LoadConnection loops connect, write, read and check, taking its next request from
 * the picker each time. It records each outcome in a LoadResult, whose counters are guarded by a
 * mutex because handlers run on any thread. A connection stops after the first reply at or past
 * the deadline, after a stop flag, or after any failed step. RunLoad returns once every connection
 * has stopped.
 */
#include "LoadDriver.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <optional>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

namespace {

// Failures beyond this many are still counted but their texts are dropped.
constexpr std::size_t kKeptFailures = 10;

// Drops the query, then keeps what follows the last '/': "/api/him?npl=1" gives "him". With no
// '/', rfind's npos+1 wraps to 0 and the whole path is kept.
std::string RouteOf(const std::string& target) {
  const std::string path = target.substr(0, target.find('?'));
  return path.substr(path.rfind('/') + 1);
}

// One client connection: sends, reads, checks, and goes on until the run ends.
class LoadConnection : public std::enable_shared_from_this<LoadConnection> {
 public:
  // Each connection gets its own strand, so its handlers never run at once even with several io
  // threads. options, pick and result are held by reference and must outlive the run, which
  // RunLoad guarantees by returning only after io.run.
  LoadConnection(asio::io_context& io, int index, const asio::ip::tcp::endpoint& server,
                 const LoadOptions& options, const LoadPicker& pick, Clock::time_point end,
                 LoadResult& result)
      : stream_(asio::make_strand(io)),
        index_(index),
        server_(server),
        options_(options),
        pick_(pick),
        end_(end),
        result_(result) {}

  void Start() { Connect(); }

 private:
  // expires_after bounds each step. An expired step completes with an error and goes through Fail.
  void Connect() {
    stream_.expires_after(options_.stepLimit);
    stream_.async_connect(server_, [self = shared_from_this()](beast::error_code error) {
      if (error) return self->Fail("connect", error);
      self->Send();
    });
  }

  void Send() {
    // iteration_ is incremented after use, so the first request is iteration 0. request_ is reset
    // so that no headers from the previous request remain.
    current_ = pick_(index_, iteration_++);
    request_ = {};
    request_.version(11);
    request_.method_string(current_.method);
    request_.target(current_.target);
    request_.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : current_.headers) request_.insert(name, value);
    request_.keep_alive(true);
    request_.prepare_payload();
    stream_.expires_after(options_.stepLimit);
    http::async_write(stream_, request_,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        if (error) return self->Fail("write", error);
                        self->Read();
                      });
  }

  void Read() {
    // A new parser for every reply, since a response parser handles one message. buffer_ is kept
    // across reads so bytes that arrive past one reply are not lost. A body over 64 MiB fails the
    // read.
    parser_.emplace();
    parser_->body_limit(64 * 1024 * 1024);
    stream_.expires_after(options_.stepLimit);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       if (error) return self->Fail("read", error);
                       self->OnReply();
                     });
  }

  void OnReply() {
    // A request without a check counts as a correct reply.
    const auto& reply = parser_->get();
    const std::string problem =
        current_.check ? current_.check(static_cast<int>(reply.result_int()), reply.body())
                       : std::string();
    if (!problem.empty()) {
      result_.AddFailure(current_.method + " " + current_.target + ": " + problem);
    } else {
      result_.AddReply(RouteOf(current_.target));
    }
    const bool stopped = options_.stop && options_.stop->load();
    // The deadline is checked only after a reply, so every connection sends at least one request.
    if (stopped || Clock::now() >= end_) return Finish();
    // When the server will not keep the connection, it reconnects. buffer_ is cleared so that
    // leftover bytes from the old socket are not parsed as a new reply.
    if (!reply.keep_alive()) {
      beast::error_code ignored;
      stream_.socket().close(ignored);
      buffer_.clear();
      return Connect();
    }
    Send();
  }

  // A failed step is final for the connection: one failure is counted and there is no reconnect.
  void Fail(const char* step, const beast::error_code& error) {
    result_.AddFailure("connection " + std::to_string(index_) + " " + step + " " + current_.target +
                       ": " + error.message());
    Finish();
  }

  // Errors are ignored. With no operation pending, the last shared pointer held by a handler goes
  // away and the connection is destroyed.
  void Finish() {
    beast::error_code ignored;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request<http::empty_body> request_;
  std::optional<http::response_parser<http::string_body>> parser_;
  LoadRequest current_;
  int iteration_ = 0;
  const int index_;
  const asio::ip::tcp::endpoint server_;
  const LoadOptions& options_;
  const LoadPicker& pick_;
  const Clock::time_point end_;
  LoadResult& result_;
};

}  // namespace

void LoadResult::AddReply(const std::string& route) {
  std::lock_guard lock(mutex_);
  // Linear search over the few distinct routes; a new route starts at 1.
  for (auto& [name, count] : replies_) {
    if (name == route) {
      ++count;
      return;
    }
  }
  replies_.emplace_back(route, 1);
}

void LoadResult::AddFailure(const std::string& what) {
  std::lock_guard lock(mutex_);
  ++failures_;
  if (firstFailures_.size() < kKeptFailures) firstFailures_.push_back(what);
}

long LoadResult::Replies() const {
  std::lock_guard lock(mutex_);
  long total = 0;
  for (const auto& entry : replies_) total += entry.second;
  return total;
}

long LoadResult::Failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

long LoadResult::RepliesOf(const std::string& route) const {
  std::lock_guard lock(mutex_);
  for (const auto& [name, count] : replies_) {
    if (name == route) return count;
  }
  return 0;
}

std::string LoadResult::FirstFailures() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const auto& failure : firstFailures_) text += failure + "\n";
  return text;
}

void RunLoad(std::uint16_t port, const LoadOptions& options, const LoadPicker& pick,
             LoadResult& result) {
  asio::io_context io;
  const asio::ip::tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
  // A single deadline is shared by every connection.
  const auto end = Clock::now() + options.duration;
  for (int i = 0; i < options.connections; ++i) {
    std::make_shared<LoadConnection>(io, i, server, options, pick, end, result)->Start();
  }
  std::vector<std::thread> threads;
  // options.threads counts the calling thread, so threads-1 extra threads are started, and none
  // when it is 1 or less. io.run returns once no connection has work pending.
  for (int i = 1; i < options.threads; ++i) threads.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& thread : threads) thread.join();
}
