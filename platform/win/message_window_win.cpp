// Message windows on Windows: a message-only window (HWND_MESSAGE) per MessageWindow. A post
// queues the message with its record and wakes the window with one PostMessage; the window
// procedure hands the oldest queued message to the owner's procedure, so the order holds even
// when a modal loop inside a procedure keeps delivering. Timers are the window's own.
#include <atomic>
#include <chrono>
#include <utility>

#include "platform/message_window.h"
#include "platform/message_window_internal.h"
#include "platform/thread_checker.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {
namespace detail {

struct WindowState {
  explicit WindowState(MessageWindow::Procedure procedure) : queue(std::move(procedure)) {}

  WindowQueue queue;
  std::atomic<HWND> hwnd = nullptr;  // null until made, and once the window is destroyed
};

}  // namespace detail

namespace {

using detail::WindowState;

constexpr UINT kDeliver = WM_APP + 1;
constexpr wchar_t kClassName[] = L"KiveloMessageWindow";

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* window = reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == kDeliver) {
    window->queue.DeliverNext();
    return 0;
  }
  if (message == WM_TIMER) {
    Message m{WM_TIMER, int64_t(wparam), nullptr};
    window->queue.Deliver(m);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

ATOM RegisterWindowClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  return atom;
}

// One pass over the calling thread's queue; false when WM_QUIT came (it is posted again, so
// that the loop outside sees it too).
bool DispatchPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

}  // namespace

bool WindowHandle::Post(Message message) const {
  return state_ && state_->queue.Post(std::move(message), [this] {
    HWND hwnd = state_->hwnd.load();
    return hwnd != nullptr && PostMessageW(hwnd, kDeliver, 0, 0);
  });
}

MessageWindow::MessageWindow(Procedure procedure)
    : state_(std::make_shared<WindowState>(std::move(procedure))) {
  RegisterWindowClass();
  HWND hwnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) {
    win::Complain("cannot create a message window", u"");
    return;
  }
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state_.get()));
  state_->hwnd = hwnd;
}

MessageWindow::~MessageWindow() {
  HWND hwnd = nullptr;
  state_->queue.Close([&] { hwnd = state_->hwnd.exchange(nullptr); });
  if (hwnd) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);  // its timers go with it
  }
}

void MessageWindow::SetTimer(uint32_t timer_id, unsigned interval_ms) {
  state_->queue.owner().Check();
  HWND hwnd = state_->hwnd.load();
  // An existing id is restarted by the system itself.
  if (hwnd) ::SetTimer(hwnd, timer_id, interval_ms, nullptr);
}

void MessageWindow::KillTimer(uint32_t timer_id) {
  state_->queue.owner().Check();
  HWND hwnd = state_->hwnd.load();
  if (hwnd) ::KillTimer(hwnd, timer_id);
}

struct ModalLoop::Impl {
  bool quit = false;
  ThreadChecker owner{"ModalLoop"};
};

ModalLoop::ModalLoop() : impl_(std::make_unique<Impl>()) {}

ModalLoop::~ModalLoop() = default;

void ModalLoop::Run() {
  impl_->owner.Check();
  impl_->quit = false;
  MSG msg;
  while (!impl_->quit) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(int(msg.wParam));  // for the loop outside
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void ModalLoop::Quit() {
  impl_->owner.Check();
  impl_->quit = true;
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

bool PumpMessagesUntil(const std::function<bool()>& done, unsigned timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // Sleeps until a message arrives or the deadline passes; nothing polls.
    MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (!DispatchPending()) return done();
  }
}

}  // namespace kivelo::platform
