// The half of a host window that every desktop backend shares (for the backends only): the
// UiWindow's requests routed to the desktop window, the close and destroy handlers, the modal
// run over an owner, and the tooltip's look. The backend's HostWindow::Native derives from it
// and does the desktop's part through the hooks below. Bound to the UI thread.
#pragma once

#include <functional>
#include <string>

#include "toolkit/canvas.h"
#include "toolkit/host/host_window.h"

namespace kivelo::toolkit {

class HostWindowBase {
 public:
  HostWindowBase(UiWindow& window, HostWindow* owner) : window(window), owner(owner) {}
  virtual ~HostWindowBase() = default;
  HostWindowBase(const HostWindowBase&) = delete;
  HostWindowBase& operator=(const HostWindowBase&) = delete;

  // Whether the desktop window is there (made, and not destroyed yet).
  virtual bool exists() const = 0;
  virtual void Show() = 0;
  virtual void Minimize() = 0;
  // Destroys the desktop window at once, which calls OnDestroyed; nothing when it is gone.
  virtual void Destroy() = 0;
  // Draws `rect` (window pixels) again soon.
  virtual void QueuePaint(const Rect& rect) = 0;
  virtual void OpenLink(const std::string& url) = 0;
  // Shows `text` by the pointer, or hides the tooltip when it is empty.
  virtual void ShowTooltip(const std::u16string& text) = 0;
  // A modal box's window, shown over its owner (which takes no input until HideModal), and
  // hidden again.
  virtual void ShowModal() = 0;
  virtual void HideModal() = 0;
  // A modal box over this window has closed: the looks it left behind go.
  virtual void OnModalClosed() = 0;

  // Routes the UiWindow's redraws, caption drags, tooltips and links to the hooks above; once
  // the desktop window is made. Disconnect undoes it (the UiWindow may outlive the host).
  void Connect();
  void Disconnect();
  // For the backend when its window is gone, however that happened: a running modal run ends
  // (code 0) and the destroy handler is called once.
  void OnDestroyed();

  // The tooltip: its size for `text` (UTF-8) and its face drawn on `canvas`, at the origin.
  Size TooltipSize(const std::string& text) const;
  void PaintTooltip(Canvas& canvas, Size size, const std::string& text) const;

  UiWindow& window;
  HostWindow* owner;
  bool drag_requested = false;  // set by a press on the caption, taken by the backend
  std::function<void()> close_request;
  std::function<void()> destroy_handler;
  ModalDialog* dialog = nullptr;  // while RunModal runs
  Point offset;                   // SetPlacementOffset's
};

// The window benchmark times the start by the line this writes on stderr after the first frame
// is on screen (the same as its reference program's), where KIVELO_REPORT_FIRST_DRAW is set;
// later calls write nothing.
void ReportFirstDraw();

}  // namespace kivelo::toolkit
