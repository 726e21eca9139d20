// How the loopback servers end: on SIGTERM or SIGINT, taken by one thread with sigwait so that
// stopping runs as ordinary code (a signal handler could not stop a server safely).
#pragma once

#include <spawn.h>

#include <functional>

namespace kivelo::dev_server {

// Blocks SIGTERM and SIGINT in the calling thread and ignores SIGPIPE (a client that goes away
// mid-body must not end the process). Call in main before any thread exists, so that every
// thread inherits the mask.
void BlockStopSignals();

// Runs `serve` on the calling thread while another waits for SIGTERM or SIGINT and then calls
// `stop` (which must make `serve` return). Returns once both are done: `serve` returning on its
// own (a failure) wakes the waiting thread, whose `stop` then finds nothing running.
void ServeUntilStopSignal(const std::function<void()>& serve, const std::function<void()>& stop);

// posix_spawn for a program started from such a process: the child gets a fresh program's
// signal state (nothing blocked, SIGPIPE at its default) instead of the inherited mask, under
// which SIGTERM would not end it. posix_spawn's result.
int SpawnWithOwnSignals(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                        char* const argv[]);

}  // namespace kivelo::dev_server
