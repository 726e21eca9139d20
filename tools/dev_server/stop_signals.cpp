#include "tools/dev_server/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

namespace kivelo::dev_server {
namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void ServeUntilStopSignal(const std::function<void()>& serve, const std::function<void()>& stop) {
  std::thread stopper([&stop] {
    const sigset_t signals = StopSignals();
    int signal_number = 0;
    sigwait(&signals, &signal_number);
    stop();
  });
  serve();
  // Blocked in every thread, the signal stays pending until the stopper takes it.
  kill(getpid(), SIGTERM);
  stopper.join();
}

ChildSignalDefaults::ChildSignalDefaults() {
  posix_spawnattr_init(&attributes_);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes_, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes_, &defaults);
  posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

ChildSignalDefaults::~ChildSignalDefaults() { posix_spawnattr_destroy(&attributes_); }

}  // namespace kivelo::dev_server
