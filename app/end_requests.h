// Requests from outside to end the installer before it is done: on Linux SIGTERM and SIGINT; on
// Windows the console's control events (Ctrl+C, Ctrl+Break, the console closed) and the end of
// the session (WM_QUERYENDSESSION / WM_ENDSESSION to a hidden top-level window of the process,
// which both faces get). One source per system: end_requests_posix.cpp, end_requests_win.cpp.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace kivelo {

// How long an end asked for from outside waits for the run's threads (a transfer is cut within
// about a second; an extraction or a setup program is not): well inside the time a service
// manager gives before it kills.
inline constexpr unsigned kEndRequestWaitMs = 30 * 1000;

// Ends the process at once with `code` once the output is written: no static destructor runs
// under a worker thread that still goes. For the ends that cannot return to main.
[[noreturn]] inline void EndProcessNow(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

// Watches for the requests while it lives. Bound to the thread that makes it, which runs the
// face's message loop (the main thread); one at a time.
//
// `end` runs on that thread from its message loop, never inside a signal handler, at the first
// request: the face ends the way its own close does. A further request while it ends ends the
// process at once (Linux: the signal's default action; Windows: exit code 12).
// `end_now` runs when the session ends (Windows): the system may end the process as soon as it
// returns, so it does the whole end there and exits the process; never called on Linux, where
// the end of a session is a SIGTERM.
// A signal its starter set to be ignored (a command started in the background, nohup) stays
// ignored.
class EndRequestWatch {
 public:
  EndRequestWatch(std::function<void()> end, std::function<void()> end_now);
  ~EndRequestWatch();
  EndRequestWatch(const EndRequestWatch&) = delete;
  EndRequestWatch& operator=(const EndRequestWatch&) = delete;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kivelo
