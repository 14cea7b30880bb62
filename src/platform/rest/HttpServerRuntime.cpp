#include "platform/rest/HttpServerRuntime.h"

#include <algorithm>

#include "platform/rest/HttpSession.h"
#include "platform/rest/OpenFileLimit.h"
#include "platform/rtl/Exceptions.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// How long closing waits for the connections to finish the replies being written (a client that
// does not read its reply would otherwise hold it up to the write deadline) before it abandons
// what is still pending.
constexpr std::chrono::seconds kIoDrainTime{2};

// Idle connections hold no thread, so a few I/O threads serve any number of them. Requests that
// never wait are answered on them, so under heavy load each core helps, up to eight.
unsigned IoThreadCount() { return std::clamp(std::thread::hardware_concurrency(), 2u, 8u); }

std::size_t WorkerCount() {
  return std::max<std::size_t>(8, 4 * std::max(1u, std::thread::hardware_concurrency()));
}

// One dual-stack socket on every IPv6 and IPv4 address where the system has IPv6, otherwise
// one socket on every IPv4 address.
std::shared_ptr<HttpListener> OpenListener(asio::io_context& io, std::uint16_t port,
                                           const std::shared_ptr<HttpServerContext>& context,
                                           const std::vector<ConnectionExecutor>& executors) {
  try {
    return std::make_shared<HttpListener>(io, tcp::endpoint(tcp::v6(), port), context, executors);
  } catch (const ESocketError& error) {
    if (error.Message() == kPortInUseMessage) throw;
  }
  return std::make_shared<HttpListener>(io, tcp::endpoint(tcp::v4(), port), context, executors);
}

// Runs io until it is out of work or stopped. A handler's exception ends only that handler (the
// connections catch their own; this is the last guard): the loop goes on, as Asio allows a run
// to be resumed after an exception left it.
void RunUntilOutOfWork(asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (...) {
    }
  }
}

}  // namespace

HttpServerRuntime::HttpServerRuntime(std::uint16_t port, HttpLimits limits,
                                     TServerMethodClass moduleFactory)
    : workers_(WorkerCount()) {
  RaiseOpenFileLimit();
  const unsigned ioThreads = IoThreadCount();
  context_ = std::make_shared<HttpServerContext>(limits, std::move(moduleFactory), workers_,
                                                 ioThreads, ReserveThreshold(limits.ReservedFiles));
  trimmer_ = std::make_unique<MemoryTrimmer>(context_->Budget);
  std::vector<ConnectionExecutor> executors;
  for (unsigned i = 0; i < ioThreads; ++i) {
    ioContexts_.push_back(std::make_unique<asio::io_context>(1));
    executors.push_back(ioContexts_.back()->get_executor());
    keepRunning_.push_back(asio::make_work_guard(*ioContexts_.back()));
  }
  listener_ = OpenListener(*ioContexts_.front(), port, context_, executors);
  port_ = listener_->Port();
  listener_->Start();
  for (auto& io : ioContexts_) {
    ioThreads_.emplace_back([this, &context = *io] {
      RunUntilOutOfWork(context);
      std::lock_guard lock(ioDoneMutex_);
      ++ioThreadsDone_;
      ioDone_.notify_all();
    });
  }
}

HttpServerRuntime::~HttpServerRuntime() { Shutdown(); }

void HttpServerRuntime::Shutdown() {
  listener_->Close();
  // From here no request reaches the workers; the handlers already running finish and post
  // their replies before their connections are told to close, so each reply is written first.
  const auto openConnections = context_->Connections.BeginClosing();
  workers_.Join();
  for (const auto& session : openConnections) session->Close();
  keepRunning_.clear();
  if (!WaitForIoThreads(kIoDrainTime)) {
    for (auto& io : ioContexts_) io->stop();
  }
  for (auto& thread : ioThreads_) thread.join();
  ioThreads_.clear();
}

bool HttpServerRuntime::WaitForIoThreads(std::chrono::milliseconds timeout) {
  std::unique_lock lock(ioDoneMutex_);
  return ioDone_.wait_for(lock, timeout, [this] { return ioThreadsDone_ == ioThreads_.size(); });
}
