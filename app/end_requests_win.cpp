#include <windows.h>

#include <atomic>
#include <mutex>

#include "app/end_requests.h"
#include "app/unattended_options.h"
#include "platform/message_window.h"
#include "platform/thread_checker.h"

namespace kivelo {
namespace {

// A message of the watch's own window, never a system one.
constexpr uint32_t kEndRequested = 1;
constexpr wchar_t kSessionWindowClass[] = L"KiveloSessionEnd";

// The console's handler runs on a thread the system starts for each event: it reaches the
// watch only through a handle to the owner's message window.
std::mutex g_mutex;
platform::WindowHandle g_owner;
std::atomic<int> g_requests{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  if (g_requests.fetch_add(1) > 0) EndProcessNow(int(ExitCode::kInterrupted));
  {
    std::lock_guard lock(g_mutex);
    if (!g_owner.Post(kEndRequested)) return FALSE;  // no watch: the system's default
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The system ends the process when this returns (or at its own limit of a few seconds): the
  // owner's end exits the process first, which ends this wait too.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

struct EndRequestWatch::Impl {
  explicit Impl(std::function<void()> end_now_handler)
      : end_now(std::move(end_now_handler)), messages([this](platform::Message& m) {
          if (m.id != kEndRequested) return;
          if (auto handler = std::move(end)) handler();
        }) {}

  static LRESULT CALLBACK SessionWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr && message == WM_QUERYENDSESSION) return TRUE;  // the session may end
    if (self != nullptr && message == WM_ENDSESSION && wparam) {
      // The session ends: the process may be ended once this returns.
      self->end_now();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  // A hidden top-level window: the session's end is announced to top-level windows only, not
  // to message windows.
  void MakeSessionWindow() {
    static const ATOM atom = [] {
      const WNDCLASSEXW wc{.cbSize = sizeof(WNDCLASSEXW),
                           .lpfnWndProc = SessionWindowProc,
                           .hInstance = GetModuleHandleW(nullptr),
                           .lpszClassName = kSessionWindowClass};
      return RegisterClassExW(&wc);
    }();
    if (atom == 0) return;
    session_window = CreateWindowExW(WS_EX_TOOLWINDOW, kSessionWindowClass, L"", WS_POPUP, 0, 0, 0,
                                     0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (session_window != nullptr) {
      SetWindowLongPtrW(session_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
  }

  std::function<void()> end;
  std::function<void()> end_now;
  platform::MessageWindow messages;
  HWND session_window = nullptr;
  platform::ThreadChecker owner{"EndRequestWatch"};
};

EndRequestWatch::EndRequestWatch(std::function<void()> end, std::function<void()> end_now)
    : impl_(std::make_unique<Impl>(std::move(end_now))) {
  impl_->end = std::move(end);
  impl_->MakeSessionWindow();
  {
    std::lock_guard lock(g_mutex);
    g_owner = impl_->messages.handle();
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

EndRequestWatch::~EndRequestWatch() {
  impl_->owner.Check();
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  {
    std::lock_guard lock(g_mutex);
    g_owner = platform::WindowHandle();
  }
  if (impl_->session_window != nullptr) {
    SetWindowLongPtrW(impl_->session_window, GWLP_USERDATA, 0);
    DestroyWindow(impl_->session_window);
  }
}

}  // namespace kivelo
