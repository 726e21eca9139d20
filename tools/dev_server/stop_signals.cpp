/*
 * Turns SIGTERM and SIGINT into a plain call on a waiting thread, which needs them blocked before
 * other threads start, since threads inherit the mask.
 */
#include "tools/dev_server/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

extern char** environ;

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
  // A write to a closed connection then fails with EPIPE instead of ending the process.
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
  // If a signal already woke the stopper, the extra SIGTERM just stays pending; otherwise it wakes
  // the stopper, which calls `stop` after `serve` has returned.
  stopper.join();
}

int SpawnWithOwnSignals(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                        char* const argv[]) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // Blocked and ignored signals both survive exec, so the child needs the two reset.
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int spawned = posix_spawn(pid, path, actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

}  // namespace kivelo::dev_server
