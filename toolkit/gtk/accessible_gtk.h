// The GTK host's side of accessibility: the window's elements as ATK objects, so AT-SPI
// readers see the tree toolkit/accessible.h describes. The host's GtkWindow is of a type whose
// accessible lists those objects as its children; each is made the first time a reader asks for
// it and kept for the window's life, then left defunct (a reader may hold it longer). With no
// reader (no AT-SPI bridge loaded) no object is ever made, so the window costs nothing more.
// Bound to GTK's thread.
#pragma once

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <unordered_map>

#include "toolkit/ui_window.h"

namespace kivelo::toolkit {

// A GtkWindow whose accessible exposes the toolkit's element tree (given by AccessibleBridge).
GtkWidget* NewAccessibleHostWindow();

class AccessibleBridge {
 public:
  // Serves `window`'s tree for `widget` (made by NewAccessibleHostWindow) and observes the
  // tree's changes; both must outlive the bridge.
  AccessibleBridge(UiWindow& window, GtkWidget* widget);
  // Every object made goes defunct.
  ~AccessibleBridge();
  AccessibleBridge(const AccessibleBridge&) = delete;
  AccessibleBridge& operator=(const AccessibleBridge&) = delete;

  UiWindow& window() const { return window_; }
  GtkWidget* widget() const { return widget_; }
  // The element's object, made when first asked for (the root's is the window's accessible).
  // Borrowed: the bridge keeps a reference.
  AtkObject* ObjectFor(Element& element);
  // The bridge of a host window made by NewAccessibleHostWindow; null once it is gone.
  static AccessibleBridge* Of(GtkWidget* widget);

 private:
  void OnChange(Element& element, AccessibleChange change);

  UiWindow& window_;
  GtkWidget* widget_;
  std::unordered_map<Element*, AtkObject*> objects_;
};

}  // namespace kivelo::toolkit
