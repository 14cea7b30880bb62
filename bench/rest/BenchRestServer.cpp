// Serves one trivial event ("ver", a fixed JSON object) through the REST layer until SIGINT or
// SIGTERM. Usage: bench_rest_server PORT. Prints the port it listens on.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "platform/rest/TRESTServicePooler.h"

namespace {

const char* const kBody = "{\"Версия\": \"вер.01.01.2024\"}";

class BenchModule : public TServerMethodDataModule {
 public:
  BenchModule() {
    api.Name = "api";
    TDWEvent ver;
    ver.Name = "ver";
    ver.OnReplyEventByType = [](TDWParams&, std::string& result, TRequestType, int&,
                                const TStringList&) { result = kBody; };
    api.Events = {std::move(ver)};
  }
  std::string ClassName() const override { return "TBenchModule"; }
  std::vector<const TDWServerEvents*> EventsComponents() const override { return {&api}; }
  TDWServerEvents api;
};

}  // namespace

int main(int argc, char** argv) {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // inherited by the server's threads

  TRESTServicePooler server;
  server.ServicePort = argc > 1 ? std::atoi(argv[1]) : 0;
  server.ServerMethodClass = [] { return std::make_unique<BenchModule>(); };
  server.SetActive(true);
  std::cout << "listening on " << server.BoundPort() << std::endl;

  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.SetActive(false);
  return 0;
}
