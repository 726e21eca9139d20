// HostWindow: shows a UiWindow on the desktop in a GTK 3 window: borderless, fixed size, with
// an RGBA visual when the window is translucent. The toolkit does its own hit testing, hover
// and pressed states, focus and keys; the host only forwards the pointer and the keys, draws
// what is invalidated, shows the cursor and the tooltips the toolkit asks for, moves the
// window when its caption is dragged, and runs nested loops for modal boxes.
//
// Bound to the UI thread (the thread that called InitDisplay; GTK's own).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/modal_dialog.h"
#include "toolkit/ui_window.h"

typedef struct _GtkWidget GtkWidget;

namespace kivelo::toolkit {

// Opens the display. False with a message when there is none (no DISPLAY, or it refuses us):
// callers say so and end instead of letting GTK end the process.
bool InitDisplay(std::string* error);

class HostWindow {
 public:
  // Makes the GTK window for `window` (which must outlive it), not yet shown. `owner` (may be
  // null) is the window it stays above and, while RunModal runs, the one it blocks.
  HostWindow(UiWindow& window, HostWindow* owner);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  UiWindow& ui() const { return window_; }
  GtkWidget* widget() const { return widget_; }
  bool destroyed() const { return widget_ == nullptr; }

  // Shows the window centred on the work area of its monitor (or over its owner).
  void Show();
  // Moves a window without owner by (dx, dy) from the centre, kept on the work area.
  void SetPlacementOffset(int dx, int dy) { offset_ = {dx, dy}; }
  void Minimize();
  // Destroys the GTK window at once; a running RunModal returns. Safe to call twice.
  void Destroy();

  // A close request from the desktop (the title-bar menu, Alt+F4). Without a handler the
  // window is destroyed.
  void SetCloseRequestHandler(std::function<void()> handler) {
    close_request_ = std::move(handler);
  }
  // Called once when the GTK window is gone, however that happened.
  void SetDestroyHandler(std::function<void()> handler) { destroy_handler_ = std::move(handler); }

  // Shows the window as a modal box over its owner and runs `dialog` (the nested loop that
  // keeps dispatching everything else, the owner's messages too) until a handler ends it or
  // the window is destroyed (code 0). Returns the dialog's code.
  int RunModal(ModalDialog& dialog);

 private:
  static int OnDraw(GtkWidget*, void* cr, HostWindow* self);
  static int OnMotion(GtkWidget*, void* event, HostWindow* self);
  static int OnButton(GtkWidget*, void* event, HostWindow* self);
  static int OnLeave(GtkWidget*, void* event, HostWindow* self);
  static int OnScroll(GtkWidget*, void* event, HostWindow* self);
  static int OnDelete(GtkWidget*, void* event, HostWindow* self);
  static int OnKeyPress(GtkWidget*, void* event, HostWindow* self);
  static void OnDestroyed(GtkWidget*, HostWindow* self);
  static int OnTooltipDraw(GtkWidget*, void* cr, HostWindow* self);
  void StartCaptionDrag();
  void UpdateCursor();
  void ShowTooltip(const std::u16string& text);
  // A modal box over this window has closed: the looks it left behind go.
  void OnModalClosed();

  UiWindow& window_;
  HostWindow* owner_;
  GtkWidget* widget_ = nullptr;
  void* current_button_event_ = nullptr;  // the press being dispatched, for a caption drag
  bool drag_requested_ = false;
  std::function<void()> close_request_;
  std::function<void()> destroy_handler_;
  ModalDialog* dialog_ = nullptr;
  Point offset_;
  std::string cursor_shown_;
  GtkWidget* tooltip_ = nullptr;
  std::string tooltip_text_;
};

}  // namespace kivelo::toolkit
