#pragma once
// What clients may make the server spend: bytes per request, bytes of all connections together,
// time per wait, and the descriptors that connections leave to the rest of the program. A running
// handler has no time limit.

#include <chrono>
#include <cstddef>

struct HttpLimits {
  // The request line, the header section and the trailer section of one request together;
  // over it the request gets 431 and the connection closes.
  std::size_t MaxHeaderBytes = 64 * 1024;
  // The body of one request (all chunks together); over it 413 and close. Bodies are counted
  // and dropped as they arrive, never stored.
  std::size_t MaxBodyBytes = 1024 * 1024;
  // What all connections together may hold: request heads, read buffers, complete requests
  // waiting for their reply and reply texts until written (see MemoryBudget.h). Over it no new
  // request is read, and connections are closed without a reply, oldest first: those holding an
  // incomplete request, then those that do not read their reply.
  std::size_t MaxBufferedBytes = 256 * 1024 * 1024;

  // A connection that sends nothing, before its first request or between requests, is closed.
  std::chrono::milliseconds IdleDeadline = std::chrono::seconds(60);
  // A request's line and header section must arrive whole within this time from its first byte.
  std::chrono::milliseconds HeaderDeadline = std::chrono::seconds(20);
  // Its body (with the trailer) within this time from the end of the header section: a client
  // sending the largest body at 20 KB/s makes it.
  std::chrono::milliseconds BodyDeadline = std::chrono::seconds(60);
  // A reply write that makes no progress for this long closes the connection.
  std::chrono::milliseconds WriteDeadline = std::chrono::seconds(60);

  // Descriptors that connections never take, left to the event loop, the databases and the
  // window. Once an accepted connection would eat into them, the connection that has waited
  // longest without a complete request is closed to make room.
  std::size_t ReservedFiles = 128;
};
