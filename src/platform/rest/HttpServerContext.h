#pragma once
// What every connection of one opening of the server shares: the limits, the module factory,
// the lanes that run the handlers that may wait, the registry of open connections that closing
// uses, the memory budget of all connections, and each I/O thread's list of connections waiting
// for a request.

#include <cstddef>
#include <vector>

#include "platform/rest/ConnectionRegistry.h"
#include "platform/rest/HttpLimits.h"
#include "platform/rest/MemoryBudget.h"
#include "platform/rest/RouteLanes.h"
#include "platform/rest/TServerMethodDataModule.h"
#include "platform/rest/WaitingConnections.h"

struct HttpServerContext {
  HttpServerContext(HttpLimits limits, TServerMethodClass moduleFactory, RouteLanes& lanes,
                    std::size_t ioThreads, std::size_t reserveThreshold)
      : Limits(limits),
        ModuleFactory(std::move(moduleFactory)),
        Lanes(lanes),
        ReserveThreshold(reserveThreshold),
        Budget(limits.MaxBufferedBytes),
        Waiting(ioThreads) {}

  const HttpLimits Limits;
  const TServerMethodClass ModuleFactory;
  // Run the handlers that may wait, each on its event's lane; closed before the connections.
  RouteLanes& Lanes;
  ConnectionRegistry Connections;
  // An accepted socket whose descriptor number is at least this eats into the descriptors kept
  // for the rest of the program (see OpenFileLimit.h).
  const std::size_t ReserveThreshold;
  // What all connections hold, against Limits.MaxBufferedBytes; every connection's charge ends
  // before the context does.
  MemoryBudget Budget;
  // One per I/O thread, indexed like the runtime's I/O contexts; each used on its thread only.
  std::vector<WaitingConnections> Waiting;
};
