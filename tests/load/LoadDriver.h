#pragma once
// Drives many keep-alive connections to 127.0.0.1 at once, each sending one request after
// another until a deadline passes or a stop flag is raised, and checks every reply. Every step
// of a connection is bounded in time, so a run never outlasts its deadline by more than that
// bound.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct LoadRequest {
  std::string method = "GET";
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  // Empty when the reply is right, otherwise what is wrong with it.
  std::function<std::string(int status, const std::string& body)> check;
};

struct LoadOptions {
  int connections = 1;
  // Each connection stops after the reply that arrives once this much time has passed (every
  // connection sends at least one request).
  std::chrono::milliseconds duration{1000};
  // Also stops every connection once raised (may be null).
  const std::atomic<bool>* stop = nullptr;
  // Most time one connect, write or read may take.
  std::chrono::seconds stepLimit{20};
  int threads = 2;
};

// Counts of one run; the first few failures are kept word for word.
class LoadResult {
 public:
  void AddReply(const std::string& route);
  void AddFailure(const std::string& what);

  long Replies() const;
  long Failures() const;
  long RepliesOf(const std::string& route) const;
  std::string FirstFailures() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, long>> replies_;  // per route
  long failures_ = 0;
  std::vector<std::string> firstFailures_;
};

// Picks the request a connection sends as its iteration-th one.
using LoadPicker = std::function<LoadRequest(int connection, int iteration)>;

// Runs the load against port; the route of a request (for the counts) is the last segment of
// its target's path. A connection whose step fails counts one failure and ends.
void RunLoad(std::uint16_t port, const LoadOptions& options, const LoadPicker& pick,
             LoadResult& result);

// True when built with the address or thread sanitizer: the tests then run fewer rounds.
constexpr bool kSanitizedBuild =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif
