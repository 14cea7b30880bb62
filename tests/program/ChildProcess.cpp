/*
 * Starts a program in a forked child with stdout and stderr captured through pipes, and reads them
 * with bounded waits. All allocation (argument and environment arrays) happens before fork, so the
 * child runs only async-signal-safe calls before execve. ReadOutput is the single reader: WaitFor
 * loops on it until text appears, and WaitForExit loops on it while polling waitpid, then drains
 * what is left. status_ holds the reaped status, so the destructor and Signal never touch a
 * process already waited for.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// The pointers point into the strings' own buffers, so texts must outlive the result and stay
// unchanged; the trailing nullptr ends the array as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::string& workingDir,
                           const std::vector<std::string>& extraEnv, int closedDescriptor) {
  std::vector<std::string> args = {program};
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  for (const std::string& change : extraEnv) {
    // Without '=' the whole text is the name: "XDG_RUNTIME_DIR" removes every
    // "XDG_RUNTIME_DIR=..." entry and adds nothing, while "TMPDIR=/t" removes the old TMPDIR and
    // appends the new one.
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(env,
                  [&name](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);

  int outPipe[2], errPipe[2];
  // O_CLOEXEC keeps the pipe ends out of the program; the dup2 copies on 1 and 2 do not carry the
  // flag and so survive execve.
  if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (chdir(workingDir.c_str()) != 0) _exit(126);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    if (closedDescriptor >= 0) close(closedDescriptor);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // Without closing the writing ends here, reads would never see end-of-file after the child
  // exits.
  close(outPipe[1]);
  close(errPipe[1]);
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
}

ChildProcess::~ChildProcess() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

bool ChildProcess::ReadOutput(std::chrono::milliseconds wait) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  const int open = (outFd_ >= 0) + (errFd_ >= 0);
  if (open == 0) return false;
  // A timeout or poll error still reports the pipes as open; a descriptor of -1 is ignored by
  // poll.
  if (poll(fds, 2, static_cast<int>(wait.count())) <= 0) return true;
  int* descriptors[2] = {&outFd_, &errFd_};
  std::string* targets[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (*descriptors[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[65536];
    const ssize_t count = read(*descriptors[i], buffer, sizeof buffer);
    if (count > 0) {
      targets[i]->append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      close(*descriptors[i]);
      *descriptors[i] = -1;
    }
  }
  return true;
}

bool ChildProcess::WaitFor(const std::string& stream, const std::string& text,
                           std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (stream.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Once both pipes are closed no more text can arrive, so the current contents decide.
    if (!ReadOutput(std::chrono::milliseconds(100))) return stream.find(text) != std::string::npos;
  }
  return true;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    // With both pipes closed poll no longer waits, so the loop sleeps 20 ms between waitpid
    // checks.
    if (!ReadOutput(std::chrono::milliseconds(50))) usleep(20000);
  }
  // The rest of the output: the pipes close with the process.
  const auto drainUntil = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((outFd_ >= 0 || errFd_ >= 0) && std::chrono::steady_clock::now() < drainUntil) {
    ReadOutput(std::chrono::milliseconds(50));
  }
  if (WIFEXITED(*status_)) return WEXITSTATUS(*status_);
  return std::nullopt;
}

void ChildProcess::Signal(int signal) const {
  // Once reaped the pid may belong to another process, so no signal is sent.
  if (!status_ && pid_ > 0) kill(pid_, signal);
}
