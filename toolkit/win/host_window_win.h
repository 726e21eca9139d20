// The Windows host window's state behind HostWindow (toolkit/host/host_window.h): a layered
// top-level window whose pixels are a premultiplied 32-bit DIB handed to UpdateLayeredWindow,
// and what its window procedure needs between messages. Bound to the thread that made it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "toolkit/host/host_window.h"

namespace kivelo::toolkit {

// The window's pixels: a top-down 32bpp DIB selected into a memory DC. Its memory layout is the
// toolkit's Bitmap (premultiplied 0xAARRGGBB per pixel, rows without padding).
class LayeredSurface {
 public:
  LayeredSurface() = default;
  ~LayeredSurface() { Reset(); }
  LayeredSurface(const LayeredSurface&) = delete;
  LayeredSurface& operator=(const LayeredSurface&) = delete;

  // A surface of `size`, transparent; false when the system gives no such bitmap.
  bool Create(Size size);
  void Reset();
  bool ok() const { return bits_ != nullptr; }
  Size size() const { return size_; }
  uint32_t* row(int y) { return bits_ + static_cast<size_t>(y) * static_cast<size_t>(size_.width); }
  // Shows the surface as `window`'s pixels at `position` (screen), or where it is when null.
  bool Present(HWND window, const POINT* position);

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  uint32_t* bits_ = nullptr;
  Size size_;
};

struct HostWindow::Native {
  Native(UiWindow& window, HostWindow* owner) : window(window), owner(owner) {}

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Show();
  // Draws what was invalidated since the last paint and presents it.
  void Paint();
  void QueuePaint(const Rect& rect);
  void OnButtonDown(int x, int y);
  void OnMouseMove(int x, int y);
  void UpdateCursor();
  void ShowTooltip(const std::u16string& text);
  void HideTooltip();
  // A modal box over this window has closed: the looks it left behind go.
  void OnModalClosed();
  void OnDestroyed();

  UiWindow& window;
  HostWindow* owner;
  HWND hwnd = nullptr;
  HICON icons[2] = {nullptr, nullptr};  // small, big
  LayeredSurface surface;
  Rect dirty;  // invalidated since the last paint; empty: nothing queued
  bool paint_posted = false;
  bool tracking_leave = false;
  bool drag_requested = false;
  bool translucent = false;
  std::function<void()> close_request;
  std::function<void()> destroy_handler;
  ModalDialog* dialog = nullptr;
  Point offset;
  HWND tooltip = nullptr;
  LayeredSurface tooltip_surface;
};

// The HWND of a host window; null once it is destroyed.
inline HWND HwndOf(const HostWindow& host) { return host.native().hwnd; }

}  // namespace kivelo::toolkit
