// HostWindow: shows a UiWindow on the desktop in a window of the desktop backend: borderless,
// fixed size, with per-pixel alpha when the window is translucent. The toolkit does its own hit
// testing, hover and pressed states, focus and keys; the host only forwards the pointer and the
// keys, draws what is invalidated (UiWindow::Render on the backend's canvas), shows the cursor
// and the tooltips the toolkit asks for, moves the window when its caption is dragged, and runs
// nested loops for modal boxes. Implemented by the desktop backend.
//
// Bound to the UI thread (the thread that called InitDisplay).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/modal_dialog.h"
#include "toolkit/ui_window.h"

namespace kivelo::toolkit {

class HostWindowBase;

// GTK starts on a stand-in theme (an empty style sheet) instead of the desktop's (parsing its
// style sheets, some 30 ms), which the toolkit's windows, drawing every pixel themselves, never
// use: the first window shown loads the desktop's theme after its first frame, for the desktop's
// own widgets (the folder picker). Call before InitDisplay and before any thread starts (it sets
// GTK_THEME in the environment; a GTK_THEME of the user's stays); nothing to do on Windows.
void DeferDesktopTheme();

// Opens the display, with the desktop's settings and theme (or the stand-in) loaded. False with a
// message when there is none (no DISPLAY, or it refuses us): callers say so and end instead of
// letting GTK end the process.
bool InitDisplay(std::string* error);

class HostWindow {
 public:
  // Makes the desktop window for `window` (which must outlive it), not yet shown. `owner` (may be
  // null) is the window it stays above and, while RunModal runs, the one it blocks.
  HostWindow(UiWindow& window, HostWindow* owner);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  UiWindow& ui() const { return window_; }
  bool destroyed() const;

  // Shows the window centred on the work area of its monitor (or over its owner).
  void Show();
  // Moves a window without owner by (dx, dy) from the centre, kept on the work area.
  void SetPlacementOffset(int dx, int dy);
  void Minimize();
  // Destroys the desktop window at once; a running RunModal returns. Safe to call twice.
  void Destroy();

  // A close request from the desktop (the title-bar menu, Alt+F4). Without a handler the
  // window is destroyed.
  void SetCloseRequestHandler(std::function<void()> handler);
  // Called once when the desktop window is gone, however that happened.
  void SetDestroyHandler(std::function<void()> handler);

  // Shows the window as a modal box over its owner and runs `dialog` (the nested loop that
  // keeps dispatching everything else, the owner's messages too) until a handler ends it or
  // the window is destroyed (code 0). Returns the dialog's code.
  int RunModal(ModalDialog& dialog);

  // The backend's window state (a HostWindowBase); opaque here, defined with native() by the
  // backend.
  struct Native;
  Native& native() const;

 private:
  UiWindow& window_;
  std::unique_ptr<HostWindowBase> native_;
};

}  // namespace kivelo::toolkit
