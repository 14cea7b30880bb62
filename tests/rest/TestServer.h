#pragma once
// A server on a system-chosen loopback port serving TTestModule.

#include <memory>

#include "TestModule.h"
#include "platform/rest/TRESTServicePooler.h"

inline std::unique_ptr<TRESTServicePooler> MakeTestServer(int port = 0) {
  auto server = std::make_unique<TRESTServicePooler>();
  server->ServicePort = port;
  server->ServerMethodClass = [] { return std::make_unique<TTestModule>(); };
  return server;
}
