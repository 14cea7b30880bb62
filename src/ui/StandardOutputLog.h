#pragma once
// The request log of a run without a display: log blocks go to standard output (or another
// descriptor) in the text the window would show, in large batched writes by a writer thread of
// its own.
//
// Pushing never waits for the output: the queue holds at most a fixed number of bytes, a block
// that does not fit is dropped and its lines counted, and the batch written next ends with the
// line "... N log lines dropped". Every write to the output, the batches and WriteLine's lines,
// goes through one lock, so a line written by WriteLine never lands inside a batch.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

// Writes text whole to the descriptor (as many writes as it takes; interrupted writes are
// retried), holding the lock that every output of this file shares; false when the output
// fails. SIGPIPE should be ignored by the process, or writing to a closed pipe ends it.
bool WriteToOutput(int fd, std::string_view text);

// "... N log lines dropped".
std::string LinesDroppedLine(std::size_t count);

class TStandardOutputLog {
 public:
  static constexpr std::size_t kQueueBytes = 8 * 1024 * 1024;
  // How long blocks gather before the writer writes them; a fuller queue wakes it sooner.
  static constexpr std::chrono::milliseconds kGatherDelay{50};
  // How long the destructor waits for the writer to write what is queued.
  static constexpr std::chrono::milliseconds kStopWait{500};

  // Starts the writer thread; queueBytes bounds the bytes queued and not yet written.
  explicit TStandardOutputLog(int fd = STDOUT_FILENO, std::size_t queueBytes = kQueueBytes);
  // Writes what is queued, waiting at most kStopWait: an output that takes no more (a pipe
  // nobody reads) never holds up the end of the program; the writer is then left behind.
  ~TStandardOutputLog();
  TStandardOutputLog(const TStandardOutputLog&) = delete;
  TStandardOutputLog& operator=(const TStandardOutputLog&) = delete;

  // Queues one request's block as FormatLogBlock makes it; it is written followed by one line
  // break, as the window shows blocks one after the other. Any thread; waits only for the
  // queue's lock, never for the output.
  void Push(std::string_view block);
  // Writes text and a line break at once, between batches. Waits for the output.
  void WriteLine(std::string_view text);
  // Returns once everything queued before the call, and the dropped count, has been written
  // (or the output has failed).
  void Flush();

 private:
  struct State;
  static void WriterLoop(const std::shared_ptr<State>& state);

  // Shared with the writer thread, which may outlive this object (see the destructor).
  std::shared_ptr<State> state_;
  std::thread writer_;
};
