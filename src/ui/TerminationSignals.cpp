#include "ui/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/rtl/Exceptions.h"

namespace {

// The pipe the handler writes into: [0] read end, [1] write end; -1 while not installed.
int signalPipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe means a wake-up is pending already; the byte may be dropped.
  [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw Exception(std::string("Cannot create the signal pipe: ") + std::strerror(errno));
  }
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::OnReadable);
  SetHandler(SIGINT, OnTerminationSignal);
  SetHandler(SIGTERM, OnTerminationSignal);
}

TTerminationSignals::~TTerminationSignals() {
  SetHandler(SIGINT, SIG_DFL);
  SetHandler(SIGTERM, SIG_DFL);
  delete notifier_;
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void TTerminationSignals::OnReadable() {
  char bytes[64];
  while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
  }
  if (onSignal_) onSignal_();
}
