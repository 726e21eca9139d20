// Runs a window as a modal dialog: a nested loop on the thread's default GLib context that
// keeps dispatching everything else (the owner's messages, timers, animations) until a handler
// calls EndDialog. The host shows and hides the window around the loop.
// Bound to the UI thread.
#pragma once

#include <functional>
#include <optional>

#include "toolkit/ui_window.h"

namespace kivelo::platform {
class ModalLoop;
}

namespace kivelo::toolkit {

class ModalDialog {
 public:
  explicit ModalDialog(UiWindow& window) : window_(window) {}
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  UiWindow& window() const { return window_; }

  // Calls `show`, runs the nested loop until EndDialog, calls `hide`, and returns the code
  // given to EndDialog. Returns at once (without showing) when EndDialog came first.
  int Run(const std::function<void()>& show = {}, const std::function<void()>& hide = {});
  // From a handler on the dialog's thread; the first code wins.
  void EndDialog(int code);
  bool running() const { return loop_ != nullptr; }

 private:
  UiWindow& window_;
  std::optional<int> result_;
  platform::ModalLoop* loop_ = nullptr;
};

}  // namespace kivelo::toolkit
