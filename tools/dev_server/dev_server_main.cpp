// kivelo-dev-server ROOT_DIR PORT REPORT_LOG
//
// Serves ROOT_DIR on 127.0.0.1:PORT (0: a free port) and appends each POST to REPORT_LOG as a
// JSON line. Prints the bound port alone on the first line of standard output, then serves
// until SIGTERM or SIGINT. See dev_server.h for the fault parameters and control requests.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/dev_server/dev_server.h"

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

  // Signals are taken by one thread with sigwait, so stopping runs as ordinary code; block them
  // before any server thread exists so that every thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A client that goes away mid-body must not kill the server.
  signal(SIGPIPE, SIG_IGN);

  kivelo::dev_server::DevServer server(argv[1], argv[3]);
  const int bound = server.Bind(port);
  if (bound < 0) {
    std::fprintf(stderr, "kivelo-dev-server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("%d\n", bound);
  std::fflush(stdout);

  std::thread stopper([&server, &stop_signals] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.Stop();
  });
  server.Run();
  // Run can only end through Stop here; wake the stopper anyway should it ever end otherwise.
  kill(getpid(), SIGTERM);
  stopper.join();
  return 0;
}
