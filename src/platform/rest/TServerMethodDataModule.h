#pragma once
// The base of the per-request module: the REST server creates one instance for every request
// through its ServerMethodClass, runs one event handler on it and frees it before the reply is
// written.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rest/TDWServerEvents.h"

class TServerMethodDataModule {
 public:
  virtual ~TServerMethodDataModule() = default;
  // The module's class name ("TDMServer"); a context segment "<classname>.<component>" reaches
  // the component's events too.
  virtual std::string ClassName() const = 0;
  // The module's events components, in declaration order; owned by the module.
  virtual std::vector<const TDWServerEvents*> EventsComponents() const = 0;
};

// Creates a new module instance for one request.
using TServerMethodClass = std::function<std::unique_ptr<TServerMethodDataModule>()>;
