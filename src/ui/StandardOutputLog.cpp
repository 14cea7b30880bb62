#include "ui/StandardOutputLog.h"

#include <cerrno>

#include "platform/rtl/Mutex.h"
#include "ui/RequestLog.h"

namespace {

Mutex& OutputMutex() {
  static Mutex mutex;
  return mutex;
}

// The writer is woken before its gathering delay is up once this much is queued, so one
// batch stays a fraction of the queue and the queue seldom fills while a batch is written.
constexpr std::size_t kWakeFraction = 4;

}  // namespace

bool WriteToOutput(int fd, std::string_view text) {
  MutexLock lock(OutputMutex());
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string LinesDroppedLine(std::size_t count) {
  return "... " + std::to_string(count) + " log lines dropped";
}

struct TStandardOutputLog::State {
  State(int fd, std::size_t queueBytes) : fd(fd), queueBytes(queueBytes) {}

  const int fd;
  const std::size_t queueBytes;
  Mutex mutex;
  std::condition_variable wake;                    // the writer waits on it
  std::condition_variable progress;                // Flush and the destructor wait on it
  std::string queued GUARDED_BY(mutex);            // blocks not yet taken by the writer
  std::size_t droppedLines GUARDED_BY(mutex) = 0;  // lines refused since the last batch
  bool writing GUARDED_BY(mutex) = false;  // the writer holds a batch it has not written yet
  bool flushRequested GUARDED_BY(mutex) = false;
  bool stopping GUARDED_BY(mutex) = false;
  bool finished GUARDED_BY(mutex) = false;  // the writer has ended
};

TStandardOutputLog::TStandardOutputLog(int fd, std::size_t queueBytes)
    : state_(std::make_shared<State>(fd, queueBytes)) {
  writer_ = std::thread(WriterLoop, state_);
}

TStandardOutputLog::~TStandardOutputLog() {
  MutexLock lock(state_->mutex);
  state_->stopping = true;
  state_->wake.notify_one();
  const bool finished = lock.WaitFor(state_->progress, kStopWait,
                                     [this]() REQUIRES(state_->mutex) { return state_->finished; });
  lock.Unlock();
  if (finished) {
    writer_.join();
  } else {
    writer_.detach();  // blocked on the output; it keeps its own share of the state
  }
}

void TStandardOutputLog::Push(std::string_view block) {
  bool dropped = false;
  {
    MutexLock lock(state_->mutex);
    if (state_->queued.size() + block.size() + 1 > state_->queueBytes) {
      dropped = true;
    } else {
      const bool wasEmpty = state_->queued.empty();
      state_->queued += block;
      state_->queued += '\n';
      // One wake when the queue starts to fill, one when a batch's worth has gathered.
      const std::size_t wakeAt = state_->queueBytes / kWakeFraction;
      const std::size_t size = state_->queued.size();
      if (wasEmpty || (size >= wakeAt && size - block.size() - 1 < wakeAt)) {
        state_->wake.notify_one();
      }
    }
  }
  if (dropped) {
    const std::size_t lines = LogBlockLines(block);  // counted outside the lock
    MutexLock lock(state_->mutex);
    state_->droppedLines += lines;
  }
}

void TStandardOutputLog::WriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  WriteToOutput(state_->fd, line);
}

void TStandardOutputLog::Flush() {
  MutexLock lock(state_->mutex);
  state_->flushRequested = true;
  state_->wake.notify_one();
  lock.Wait(state_->progress, [this]() REQUIRES(state_->mutex) {
    return state_->finished || (state_->queued.empty() && state_->droppedLines == 0 &&
                                !state_->writing && !state_->flushRequested);
  });
}

void TStandardOutputLog::WriterLoop(const std::shared_ptr<State>& state) {
  State& s = *state;
  std::string batch;
  MutexLock lock(s.mutex);
  bool outputFailed = false;
  for (;;) {
    // Wait for the first block, then let more gather, unless a flush, the end or a fuller
    // queue asks for the batch now.
    lock.Wait(s.wake, [&]() REQUIRES(s.mutex) {
      return s.stopping || s.flushRequested || !s.queued.empty() || s.droppedLines > 0;
    });
    lock.WaitFor(s.wake, kGatherDelay, [&]() REQUIRES(s.mutex) {
      return s.stopping || s.flushRequested || s.queued.size() >= s.queueBytes / kWakeFraction;
    });
    batch.swap(s.queued);
    if (s.droppedLines > 0) {
      batch += LinesDroppedLine(s.droppedLines);
      batch += '\n';
      s.droppedLines = 0;
    }
    s.flushRequested = false;
    s.writing = true;
    const bool stop = s.stopping;
    lock.Unlock();
    // A failed output (closed, full disk) takes nothing more; the log is then discarded.
    if (!outputFailed && !batch.empty()) outputFailed = !WriteToOutput(s.fd, batch);
    batch.clear();
    lock.Lock();
    s.writing = false;
    s.progress.notify_all();
    if (stop && s.queued.empty() && s.droppedLines == 0) break;
  }
  s.finished = true;
  s.progress.notify_all();
}
