#pragma once
// The tests' own server-method module: class "TTestModule" with an events component "api" and a
// second component "second", whose events show what the REST layer hands a handler.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rest/TServerMethodDataModule.h"

// Holds the handlers of the "block" and "blockother" events until the test opens it. They run
// on two lanes ("gate" and "other gate"); every other event on the thread that read the request.
class HandlerGate {
 public:
  void Close();
  void Open();
  // Called by a handler: waits while the gate is closed (at most a minute).
  void Pass();
  // Waits until count handlers wait at the gate; false after the wait.
  bool WaitForWaiting(int count, std::chrono::seconds wait);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int waiting_ = 0;
};

class TTestModule : public TServerMethodDataModule {
 public:
  TTestModule();
  ~TTestModule() override;
  std::string ClassName() const override { return "TTestModule"; }
  std::vector<const TDWServerEvents*> EventsComponents() const override { return {&api, &second}; }

  TDWServerEvents api;
  TDWServerEvents second;

  // Instances alive now.
  static std::atomic<int> liveInstances;
  // Instances created since the start.
  static std::atomic<int> createdInstances;
  static HandlerGate gate;
};
