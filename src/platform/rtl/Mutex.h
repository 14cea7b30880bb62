#pragma once
// A mutex whose lock contracts the compiler checks: Clang's thread-safety analysis
// (-Wthread-safety) reads the annotations below; other compilers ignore them.
//
//   Mutex mutex_;
//   int count_ GUARDED_BY(mutex_);
//   void AddLocked() REQUIRES(mutex_);     // callers must hold mutex_
//   void Add() EXCLUDES(mutex_) { MutexLock lock(mutex_); AddLocked(); }
//
// MutexLock holds the mutex for its scope and waits on condition variables with it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#if defined(__clang__)
#define DYN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define DYN_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) DYN_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY DYN_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) DYN_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) DYN_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) DYN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) DYN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) DYN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) DYN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) DYN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) DYN_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS DYN_THREAD_ANNOTATION(no_thread_safety_analysis)

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
  bool TryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex from construction to destruction.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Lets go of the mutex for a while (Lock takes it again); the destructor lets go only of a
  // mutex held then.
  void Unlock() RELEASE() { lock_.unlock(); }
  void Lock() ACQUIRE() { lock_.lock(); }

  // Lets go of the mutex while waiting on condition and holds it again when woken (which may
  // be spurious: wait in a loop, or use the predicate form).
  void Wait(std::condition_variable& condition) { condition.wait(lock_); }
  template <typename Predicate>
  void Wait(std::condition_variable& condition, Predicate done) {
    condition.wait(lock_, std::move(done));
  }
  // As Wait, at most for timeout; false when the timeout passed first.
  template <typename Rep, typename Period, typename Predicate>
  bool WaitFor(std::condition_variable& condition,
               const std::chrono::duration<Rep, Period>& timeout, Predicate done) {
    return condition.wait_for(lock_, timeout, std::move(done));
  }
  // As Wait, at most until deadline; false when the deadline passed first.
  template <typename Clock, typename Duration, typename Predicate>
  bool WaitUntil(std::condition_variable& condition,
                 const std::chrono::time_point<Clock, Duration>& deadline, Predicate done) {
    return condition.wait_until(lock_, deadline, std::move(done));
  }

 private:
  std::unique_lock<std::mutex> lock_;
};
