// A repeating timer on the calling thread's default GLib main context: the window's thread.
// Stops when destroyed. Bound to the thread that starts it.
#pragma once

#include <functional>

typedef struct _GSource GSource;

namespace kivelo::toolkit {

class Timer {
 public:
  Timer() = default;
  ~Timer() { Stop(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Calls `tick` every `interval_ms` until Stop; starting again restarts it. `tick` may stop
  // or restart the timer.
  void Start(unsigned interval_ms, std::function<void()> tick);
  void Stop();
  bool running() const { return source_ != nullptr; }

 private:
  static int Dispatch(void* self);

  GSource* source_ = nullptr;
  std::function<void()> tick_;
};

}  // namespace kivelo::toolkit
