// kivelo-dev-server ROOT_DIR PORT REPORT_LOG
//
// Serves ROOT_DIR on 127.0.0.1:PORT (0: a free port) and appends each POST to REPORT_LOG as a
// JSON line. Prints the bound port alone on the first line of standard output, then serves
// until SIGTERM or SIGINT. See dev_server.h for the fault parameters and control requests.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/dev_server/dev_server.h"
#include "tools/dev_server/stop_signals.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kivelo-dev-server ROOT_DIR PORT REPORT_LOG\n");
    return 2;
  }
  const int port = std::atoi(argv[2]);
  if (port < 0 || port > 65535) {
    std::fprintf(stderr, "kivelo-dev-server: bad port %s\n", argv[2]);
    return 2;
  }

  kivelo::dev_server::BlockStopSignals();
  kivelo::dev_server::DevServer server(argv[1], argv[3]);
  const int bound = server.Bind(port);
  if (bound < 0) {
    std::fprintf(stderr, "kivelo-dev-server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("%d\n", bound);
  std::fflush(stdout);

  kivelo::dev_server::ServeUntilStopSignal([&server] { server.Run(); },
                                           [&server] { server.Stop(); });
  return 0;
}
