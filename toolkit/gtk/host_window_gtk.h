// The GTK 3 host window's state behind HostWindow (toolkit/host/host_window.h): the widget, its
// signal handlers and what they need between events. Bound to GTK's thread.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "toolkit/gtk/accessible_gtk.h"
#include "toolkit/host/host_window_base.h"

namespace kivelo::toolkit {

struct HostWindow::Native : HostWindowBase {
  using HostWindowBase::HostWindowBase;

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, Native* self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, Native* self);
  static gboolean OnButton(GtkWidget*, GdkEventButton* event, Native* self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, Native* self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, Native* self);
  static gboolean OnDelete(GtkWidget*, GdkEvent* event, Native* self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, Native* self);
  static void OnDestroyed(GtkWidget*, Native* self);
  static gboolean OnTooltipDraw(GtkWidget*, cairo_t* cr, Native* self);
  void Show() override;
  // Puts `frame` (the whole window, drawn ahead) on screen at once.
  void PaintNow(cairo_surface_t* frame);
  // Gives the window its icons (the layout's small and big icon), once.
  void SetIcons();
  void UpdateCursor();
  void ShowTooltip(const std::u16string& text) override;
  void OnModalClosed() override;
  // What HostWindowBase asks of the desktop window, on GTK's terms.
  bool exists() const override { return widget != nullptr; }
  void Minimize() override;
  void Destroy() override;
  void QueuePaint(const Rect& rect) override;
  void OpenLink(const std::string& url) override;
  void ShowModal() override;
  void HideModal() override;

  GtkWidget* widget = nullptr;
  std::string cursor_shown;
  GtkWidget* tooltip = nullptr;
  std::string tooltip_text;
  bool icons_set = false;
  // The elements as ATK objects for screen readers; goes with the widget.
  std::unique_ptr<AccessibleBridge> accessibility;
};

inline HostWindow::Native& HostWindow::native() const { return static_cast<Native&>(*native_); }

// The GTK widget of a host window; null once it is destroyed.
inline GtkWidget* WidgetOf(const HostWindow& host) { return host.native().widget; }

}  // namespace kivelo::toolkit
