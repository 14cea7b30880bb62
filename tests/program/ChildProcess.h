#pragma once
// A child process for tests: started with its own working folder and environment, its standard
// output and error captured; every wait is bounded, and a child still running at destruction is
// killed and reaped.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts program in workingDir with the test's own environment changed by extraEnv: "NAME=value"
  // sets a variable (replacing the test's value), a bare "NAME" removes it. closedDescriptor, when
  // 0, 1 or 2, is closed in the child before the program starts (its output is then not
  // captured). Throws std::runtime_error when the process cannot be started.
  ChildProcess(const std::string& program, const std::string& workingDir,
               const std::vector<std::string>& extraEnv, int closedDescriptor = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads output until standard output holds text, the process ends or the time runs out;
  // true when the text arrived.
  bool WaitForOutput(const std::string& text, std::chrono::seconds limit) {
    return WaitFor(out_, text, limit);
  }
  // The same for standard error.
  bool WaitForError(const std::string& text, std::chrono::seconds limit) {
    return WaitFor(err_, text, limit);
  }
  // Waits for the end of the process, reading its output meanwhile; the exit code, or nullopt
  // when it did not end in time or ended by a signal.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  void Signal(int signal) const;
  pid_t Pid() const { return pid_; }

  const std::string& Stdout() const { return out_; }
  const std::string& Stderr() const { return err_; }

 private:
  bool WaitFor(const std::string& stream, const std::string& text, std::chrono::seconds limit);
  // Reads what the pipes hold, waiting at most the given time; false once both are closed.
  bool ReadOutput(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  std::optional<int> status_;
};
