#pragma once
// The HTTP server of the program: listens on every local IPv4 and IPv6 address at ServicePort,
// reads requests asynchronously (an idle connection holds no thread), runs each request's handler
// on its event's lane (one thread per lane: handlers of one lane run one at a time, different
// lanes at once; a handler that never waits on the thread that read it) and writes the reply;
// keep-alive connections. Opening it raises the soft open-file limit to the hard one.

#include <cstdint>
#include <memory>

#include "platform/rest/HttpLimits.h"
#include "platform/rest/TServerMethodDataModule.h"

class TRESTServicePooler {
 public:
  TRESTServicePooler();
  // Closes the server (see SetActive(false)).
  ~TRESTServicePooler();
  TRESTServicePooler(const TRESTServicePooler&) = delete;
  TRESTServicePooler& operator=(const TRESTServicePooler&) = delete;

  // The port for the next opening; 0 lets the system choose.
  int ServicePort = 8081;
  // Creates the per-request module; taken when the server opens (set it before opening).
  TServerMethodClass ServerMethodClass;
  // What one connection may spend: bytes of a request's header and trailer sections and of its
  // body (over either: 431 or 413 and close), the idle, header, body and write deadlines, and
  // the descriptors kept from connections. Taken when the server opens.
  HttpLimits Limits;

  // True exactly while the server listens.
  bool Active() const;
  // Opening while open changes nothing. Opening a port outside 0..65535 throws ESocketError; a
  // port in use throws ESocketError "Could not bind socket. Address and port are already in
  // use." and leaves the server closed. Closing stops listening, drops the requests that have not
  // started (their connections close without a reply), cancels the running handlers (busy waits
  // give up, statements are interrupted), ends every open connection and returns once the
  // running handlers have ended: within a bounded time, whatever is queued.
  void SetActive(bool active);
  // The port the server listens on (the system's choice when ServicePort is 0); 0 when closed.
  std::uint16_t BoundPort() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
