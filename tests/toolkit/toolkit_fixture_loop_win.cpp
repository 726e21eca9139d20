// The test thread's loop on Windows: its message queue, where the toolkit's timers arrive.
#include <windows.h>

#include "tests/toolkit/toolkit_fixture.h"

namespace kivelo::toolkit::test {

bool RunLoopUntil(const std::function<bool()>& done, unsigned timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  // What is waited for changes only in the queue's own messages (timers, posts), so each
  // blocking wait wakes on one of them or on the deadline's timer.
  const UINT_PTR wake = SetTimer(nullptr, 0, timeout_ms, nullptr);
  MSG msg;
  while (!done() && GetTickCount64() < deadline) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop above this one
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, wake);
  return done();
}

}  // namespace kivelo::toolkit::test
