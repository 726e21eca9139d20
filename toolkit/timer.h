// A repeating timer on the calling thread's message loop (the thread's default GLib main
// context on Linux; implemented by the desktop backend): the window's thread. Stops when destroyed.
// Bound to the thread that starts it.
#pragma once

#include <functional>
#include <memory>

namespace kivelo::toolkit {

class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Calls `tick` every `interval_ms` until Stop; starting again restarts it. `tick` may stop
  // or restart the timer.
  void Start(unsigned interval_ms, std::function<void()> tick);
  void Stop();
  bool running() const;

 private:
  // The backend's timer source and the tick it calls.
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace kivelo::toolkit
