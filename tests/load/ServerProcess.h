#pragma once
// The server on the process-control fixture rows, in a child process of its own, so that what
// the child changes for itself (open-file limit, address space, allocator) touches nothing else
// and its resident size is its own. This process is the client: it talks to the server over
// HTTP and sends the child one-byte commands on a pipe.

#include <sys/types.h>

#include <cstdint>
#include <functional>

class TRESTServicePooler;

// Exit codes of the server process.
constexpr int kServerOk = 0;
constexpr int kServerFailed = 4;

// What the child does around its server; every part runs in the child.
struct ServerChild {
  // Runs first; false ends the child with kServerFailed.
  std::function<bool()> prepare = [] { return true; };
  // Sets the server's limits while it is inactive; it is activated afterwards.
  std::function<void(TRESTServicePooler&)> configure = [](TRESTServicePooler&) {};
  // Each command byte, as it arrives.
  std::function<void(char)> onCommand = [](char) {};
  // Once the command pipe is closed, with the server still up: the child's exit code.
  std::function<int()> atEnd = [] { return kServerOk; };
};

// Owns the child: one thread uses it. A child still running at destruction is killed and reaped.
class ServerProcess {
 public:
  // Forks the child and waits for its server's port; Port() is 0 when it did not start.
  explicit ServerProcess(const ServerChild& child);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  std::uint16_t Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  bool Running() const;
  // Sends one command byte; false when it could not be written.
  bool Send(char command);
  // Closes the command pipe and waits for the child's end: its exit code, 128 + the signal's
  // number when a signal ended it, or -1 when it cannot be waited for.
  int Stop();

 private:
  pid_t pid_ = -1;
  int commands_ = -1;  // the writing end of the command pipe
  std::uint16_t port_ = 0;
};
