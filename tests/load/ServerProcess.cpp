/*
 * Runs a ServiceServer on the ProcessData rows in a forked child and links it to the parent by two
 * pipes: one carries the bound port up once, the other carries one-byte commands down. The
 * constructor blocks until the port arrives, Send writes commands, and Stop closes the command
 * pipe so the child's read loop ends and atEnd runs, then reaps the child.
 */
#include "ServerProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProcessData.h"
#include "ServiceFixture.h"

namespace {

// The child's whole life: prepares, starts the server, writes its port to portPipe, runs the
// commands until the command pipe closes, and exits with atEnd's code. Never returns.
[[noreturn]] void RunChild(const ServerChild& child, int portPipe, int commands) {
  int code = kServerOk;
  try {
    if (!child.prepare()) ::_exit(kServerFailed);
    ServiceServer server(ProcessData(), {});
    // Deactivated first so configure's limits are in place before the server accepts, and
    // BoundPort is read only after reactivation.
    server.server->SetActive(false);
    child.configure(*server.server);
    server.server->SetActive(true);
    const std::uint16_t port = server.server->BoundPort();
    // A short write ends the child with kServerFailed; the parent then reads end-of-file and keeps
    // port 0.
    if (::write(portPipe, &port, sizeof port) != sizeof port) ::_exit(kServerFailed);
    char command;
    while (::read(commands, &command, 1) > 0) child.onCommand(command);
    code = child.atEnd();
  } catch (...) {
    code = kServerFailed;
  }
  ::_exit(code);
}

}  // namespace

ServerProcess::ServerProcess(const ServerChild& child) {
  int portPipe[2];
  int commandPipe[2];
  // On pipe failure pid_ stays -1 and port_ 0, so Running, Send and Stop report failure.
  if (::pipe(portPipe) != 0) return;
  if (::pipe(commandPipe) != 0) {
    ::close(portPipe[0]);
    ::close(portPipe[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(portPipe[0]);
    ::close(commandPipe[1]);
    RunChild(child, portPipe[1], commandPipe[0]);
  }
  ::close(portPipe[1]);
  ::close(commandPipe[0]);
  commands_ = commandPipe[1];
  // The parent closed its copy of the port pipe's writing end first, so a child that dies before
  // writing gives end-of-file here instead of blocking forever.
  if (pid_ > 0 && ::read(portPipe[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
  ::close(portPipe[0]);
}

ServerProcess::~ServerProcess() {
  if (commands_ >= 0) ::close(commands_);
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool ServerProcess::Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

bool ServerProcess::Send(char command) {
  return commands_ >= 0 && ::write(commands_, &command, 1) == 1;
}

int ServerProcess::Stop() {
  if (commands_ >= 0) ::close(commands_);
  commands_ = -1;
  int status = 0;
  if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
  pid_ = -1;
  // For example, SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
