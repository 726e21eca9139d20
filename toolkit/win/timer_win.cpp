#include <windows.h>

#include <map>

#include "toolkit/timer.h"

namespace kivelo::toolkit {

// A thread timer (no window): the thread's message loop, or any modal loop on it, dispatches
// its WM_TIMER to TimerProc.
struct Timer::Native {
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);
  // The thread's running timers by their ids.
  static std::map<UINT_PTR, Native*>& Running() {
    thread_local std::map<UINT_PTR, Native*> running;
    return running;
  }

  UINT_PTR id = 0;
  std::function<void()> tick;
};

Timer::Timer() : native_(std::make_unique<Native>()) {}

Timer::~Timer() { Stop(); }

bool Timer::running() const { return native_->id != 0; }

void Timer::Start(unsigned interval_ms, std::function<void()> tick) {
  Stop();
  native_->tick = std::move(tick);
  native_->id = SetTimer(nullptr, 0, interval_ms, &Native::TimerProc);
  if (native_->id != 0) Native::Running()[native_->id] = native_.get();
}

void Timer::Stop() {
  if (native_->id == 0) return;
  KillTimer(nullptr, native_->id);
  Native::Running().erase(native_->id);
  native_->id = 0;
}

void CALLBACK Timer::Native::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto found = Running().find(id);
  // A WM_TIMER already queued when its timer stopped.
  if (found == Running().end()) return;
  // Hold the callback: the tick may restart, stop or destroy the timer.
  std::function<void()> tick = found->second->tick;
  tick();
}

}  // namespace kivelo::toolkit
