// The Windows host window's state behind HostWindow (toolkit/host/host_window.h): a layered
// top-level window whose pixels are a Direct2D canvas of its size (a premultiplied 32-bit DIB)
// handed to UpdateLayeredWindow, and what its window procedure needs between messages. The
// process is per-monitor DPI aware (the program's manifest): the window is its layout's size
// times its monitor's scale (DPI / 96) in pixels, drawn at that scale, and follows a move to a
// monitor of another scale (WM_DPICHANGED); the toolkit sees window pixels only. Bound to the
// thread that made it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "toolkit/host/host_window_base.h"
#include "toolkit/win/accessible_win.h"
#include "toolkit/win/d2d_canvas.h"

namespace kivelo::toolkit {

struct HostWindow::Native : HostWindowBase {
  using HostWindowBase::HostWindowBase;
  ~Native() override;

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Show() override;
  // Draws what was invalidated since the last paint and presents it.
  void Paint();
  void QueuePaint(const Rect& rect) override;
  // Pointer positions in the window's device pixels (as messages give them).
  void OnButtonDown(int x, int y);
  void OnMouseMove(int x, int y);
  // The monitor's DPI changed (or the window moved to one of another): drawn at the new scale
  // in `suggested` (screen pixels, the system's choice).
  void OnDpiChanged(unsigned dpi, const RECT& suggested);
  // Device pixels of a length in window pixels, and the window pixel under a device pixel.
  int ToDevice(int v) const;
  int ToWindow(int v) const;
  void UpdateCursor();
  void ShowTooltip(const std::u16string& text) override;
  void HideTooltip();
  void OnModalClosed() override;
  void OnDestroyed();
  // The owner's window while it is there, else null.
  HWND OwnerHwnd() const;
  // What HostWindowBase asks of the desktop window, on Windows' terms.
  bool exists() const override { return hwnd != nullptr; }
  void Minimize() override;
  void Destroy() override;
  void OpenLink(const std::string& url) override;
  // The owner is disabled while the box shows.
  void ShowModal() override;
  void HideModal() override;

  HWND hwnd = nullptr;
  HICON icons[2] = {nullptr, nullptr};  // small, big
  double scale = 1;                     // device pixels per window pixel: the monitor's DPI / 96
  std::unique_ptr<D2dCanvas> canvas;    // the window's pixels, kept between paints
  Rect dirty;                           // invalidated since the last paint; empty: nothing queued
  bool paint_posted = false;
  bool redrawing_after_loss = false;  // the whole window is being drawn again (device lost)
  bool tracking_leave = false;
  bool translucent = false;
  HWND tooltip = nullptr;
  // The elements as Active Accessibility objects for screen readers; goes with the window.
  std::unique_ptr<AccessibleBridgeWin> accessibility;
};

inline HostWindow::Native& HostWindow::native() const { return static_cast<Native&>(*native_); }

// The HWND of a host window; null once it is destroyed.
inline HWND HwndOf(const HostWindow& host) { return host.native().hwnd; }

}  // namespace kivelo::toolkit
