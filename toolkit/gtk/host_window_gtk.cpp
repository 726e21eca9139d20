#include "toolkit/gtk/host_window_gtk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/utf.h"
#include "toolkit/gtk/cairo_canvas.h"
#include "toolkit/resource_provider.h"

extern "C" void kivelo_stand_in_theme_register_resource(void);

namespace kivelo::toolkit {

namespace {

constexpr char kStandInTheme[] = "kivelo-stand-in";
// Whether GTK runs on the stand-in theme, waiting for the desktop's (UI thread only).
bool theme_deferred = false;

// After the first frame: the desktop's theme, for the desktop's own widgets (the folder
// picker). The window installer shows its first window before it starts any thread that could
// read the environment this changes.
void LoadDesktopTheme() {
  if (!theme_deferred) return;
  theme_deferred = false;
  unsetenv("GTK_THEME");
  // GTK reads the theme again when its name is said to have changed.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_notify(G_OBJECT(settings), "gtk-theme-name");
}

GdkPixbuf* LoadIcon(const UiContext& context, const std::string& name) {
  if (name.empty()) return nullptr;
  std::optional<std::string> bytes = ReadNamedResource(context.provider(), name);
  if (!bytes) {
    std::fprintf(stderr, "toolkit: window icon %s is missing\n", name.c_str());
    return nullptr;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// The toolkit's key for a GDK key value; Shift+Tab arrives as its own value.
std::optional<Key> ToolkitKey(unsigned keyval, bool* shift) {
  switch (keyval) {
    case GDK_KEY_ISO_Left_Tab:
      *shift = true;
      return Key::kTab;
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
      return Key::kTab;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return Key::kReturn;
    case GDK_KEY_Escape:
      return Key::kEscape;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return Key::kSpace;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return Key::kUp;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return Key::kDown;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return Key::kHome;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return Key::kEnd;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return Key::kPageUp;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return Key::kPageDown;
    default:
      return std::nullopt;
  }
}

// Opens `url` with the desktop's handler, without waiting for it; a failure (no handler at all,
// a handler that does not start) leaves a line on stderr. gtk_show_uri_on_window would report
// success even where nothing can open the link.
void OpenUri(GdkDisplay* display, const std::string& url) {
  GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(display);
  g_app_info_launch_default_for_uri_async(
      url.c_str(), G_APP_LAUNCH_CONTEXT(launch), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        GError* failure = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &failure)) {
          std::fprintf(stderr, "toolkit: cannot open %s: %s\n", static_cast<char*>(data),
                       failure ? failure->message : "no handler");
          if (failure) g_error_free(failure);
        }
        g_free(data);
      },
      g_strdup(url.c_str()));
  g_object_unref(launch);
}

}  // namespace

void DeferDesktopTheme() {
  // A theme the user chose this way stays.
  if (theme_deferred || std::getenv("GTK_THEME") != nullptr) return;
  kivelo_stand_in_theme_register_resource();
  setenv("GTK_THEME", kStandInTheme, 1);
  theme_deferred = true;
}

bool InitDisplay(std::string* error) {
  if (gtk_init_check(nullptr, nullptr)) {
    // The settings and the theme (the stand-in, or the desktop's: parsing its style sheets,
    // some 30 ms) are loaded here, where the callers overlap the display's opening with work of
    // their own, rather than by the first window's making.
    gtk_settings_get_default();
    return true;
  }
  const char* display = std::getenv("DISPLAY");
  if (error) {
    *error = std::string("cannot open the display") +
             (display ? std::string(" \"") + display + "\"" : std::string(" (DISPLAY is not set)"));
  }
  return false;
}

HostWindow::HostWindow(UiWindow& window, HostWindow* owner)
    : window_(window), native_(std::make_unique<Native>(window, owner)) {
  Native& n = native();
  const WindowAttributes& attributes = window.attributes();
  GtkWindow* gtk_window = GTK_WINDOW(NewAccessibleHostWindow());
  n.widget = GTK_WIDGET(gtk_window);
  n.accessibility = std::make_unique<AccessibleBridge>(window, n.widget);
  gtk_window_set_title(gtk_window, attributes.title.c_str());
  gtk_window_set_decorated(gtk_window, FALSE);
  gtk_window_set_resizable(gtk_window, attributes.resizable);
  gtk_widget_set_size_request(n.widget, attributes.width, attributes.height);
  gtk_window_set_default_size(gtk_window, attributes.width, attributes.height);
  gtk_widget_set_app_paintable(n.widget, TRUE);
  if (!attributes.app_window) gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_DIALOG);
  if (owner && !owner->destroyed()) {
    gtk_window_set_transient_for(gtk_window, GTK_WINDOW(WidgetOf(*owner)));
    // As an owned window on Windows: a box goes with its owner, and its RunModal returns.
    gtk_window_set_destroy_with_parent(gtk_window, TRUE);
  }
  if (attributes.translucent) {
    // Without a compositor the transparent pixels show black; the window still works.
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(n.widget));
    if (rgba) gtk_widget_set_visual(n.widget, rgba);
  }
  gtk_widget_add_events(n.widget, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                      GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK |
                                      GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                      GDK_KEY_PRESS_MASK);
  g_signal_connect(n.widget, "draw", G_CALLBACK(Native::OnDraw), &n);
  g_signal_connect(n.widget, "motion-notify-event", G_CALLBACK(Native::OnMotion), &n);
  g_signal_connect(n.widget, "button-press-event", G_CALLBACK(Native::OnButton), &n);
  g_signal_connect(n.widget, "button-release-event", G_CALLBACK(Native::OnButton), &n);
  g_signal_connect(n.widget, "leave-notify-event", G_CALLBACK(Native::OnLeave), &n);
  g_signal_connect(n.widget, "scroll-event", G_CALLBACK(Native::OnScroll), &n);
  g_signal_connect(n.widget, "delete-event", G_CALLBACK(Native::OnDelete), &n);
  g_signal_connect(n.widget, "key-press-event", G_CALLBACK(Native::OnKeyPress), &n);
  g_signal_connect(n.widget, "destroy", G_CALLBACK(Native::OnDestroyed), &n);
  n.Connect();
}

void HostWindow::Native::QueuePaint(const Rect& rect) {
  if (widget) gtk_widget_queue_draw_area(widget, rect.left, rect.top, rect.width(), rect.height());
}

void HostWindow::Native::OpenLink(const std::string& url) {
  OpenUri(gtk_widget_get_display(widget), url);
}

void HostWindow::Native::Show() {
  if (!widget) return;
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  if (owner && !owner->destroyed()) {
    gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);
      const Size size = window.size();
      const int x = area.x + (area.width - size.width) / 2 + offset.x;
      const int y = area.y + (area.height - size.height) / 2 + offset.y;
      gtk_window_move(gtk_window, std::clamp(x, area.x, area.x + area.width - size.width),
                      std::clamp(y, area.y, area.y + area.height - size.height));
    }
  }
  // Drawn once off screen first: images are decoded and fonts loaded before the window maps,
  // so it never shows as an empty rectangle while its first draw runs.
  std::optional<CairoCanvas> off_screen;
  if (!gtk_widget_get_visible(widget)) {
    // At the screen's scale (GDK_SCALE), as the window's own draws are: a first frame drawn
    // at 1x would show enlarged until the next full draw.
    off_screen.emplace(window.size(), gtk_widget_get_scale_factor(widget));
    if (off_screen->ok())
      window.Render(*off_screen, {0, 0, window.size().width, window.size().height});
  }
  gtk_widget_show(widget);
  gtk_window_present(gtk_window);
  if (off_screen && off_screen->ok()) PaintNow(cairo_get_target(off_screen->context()));
  // After the first frame: icons set before the window is shown hold its mapping up by tens
  // of milliseconds (seen on X with a compositor), and a taskbar takes them as well later.
  SetIcons();
  LoadDesktopTheme();
}

void HostWindow::Native::SetIcons() {
  if (icons_set || !widget) return;
  icons_set = true;
  const WindowAttributes& attributes = window.attributes();
  GList* icons = nullptr;
  for (const std::string* name : {&attributes.small_icon, &attributes.big_icon}) {
    if (GdkPixbuf* icon = LoadIcon(window.context(), *name)) icons = g_list_append(icons, icon);
  }
  if (icons) {
    gtk_window_set_icon_list(GTK_WINDOW(widget), icons);
    g_list_free_full(icons, g_object_unref);
  }
}

void HostWindow::Native::PaintNow(cairo_surface_t* frame) {
  // As a desktop program paints right after showing: the loop would otherwise serve what was
  // queued meanwhile first (a worker's early failure opens a box, which is made and drawn
  // before this window's first frame). Once the server has mapped the window the frame is
  // put on it; a window manager that holds the map back loses this frame, and the usual draw
  // follows the map as always.
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window == nullptr) return;
  GdkDisplay* display = gtk_widget_get_display(widget);
  gdk_display_sync(display);
  if (!gdk_window_is_viewable(gdk_window)) return;
  const cairo_rectangle_int_t all{0, 0, window.size().width, window.size().height};
  cairo_region_t* region = cairo_region_create_rectangle(&all);
  GdkDrawingContext* drawing = gdk_window_begin_draw_frame(gdk_window, region);
  cairo_t* cr = gdk_drawing_context_get_cairo_context(drawing);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, frame, 0, 0);
  cairo_paint(cr);
  gdk_window_end_draw_frame(gdk_window, drawing);
  cairo_region_destroy(region);
  gdk_display_flush(display);
  ReportFirstDraw();
}

void HostWindow::Native::Minimize() {
  if (widget) gtk_window_iconify(GTK_WINDOW(widget));
}

void HostWindow::Native::Destroy() {
  if (widget) gtk_widget_destroy(widget);  // OnDestroyed clears it
}

void HostWindow::Native::ShowModal() {
  gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
  Show();
}

void HostWindow::Native::HideModal() {
  if (widget) gtk_widget_hide(widget);
}

void HostWindow::Native::OnModalClosed() {
  // The box had the pointer: what was hovered or pressed before it opened looks so no longer,
  // and what is under the pointer now is told at once rather than at its next move.
  window.ResetPointerState();
  // The keys come back here too (a desktop without window manager would leave them nowhere).
  if (widget) gtk_window_present(GTK_WINDOW(widget));
  GdkWindow* gdk_window = widget ? gtk_widget_get_window(widget) : nullptr;
  GdkSeat* seat =
      gdk_window ? gdk_display_get_default_seat(gdk_window_get_display(gdk_window)) : nullptr;
  if (seat) {
    int x = 0, y = 0;
    gdk_window_get_device_position(gdk_window, gdk_seat_get_pointer(seat), &x, &y, nullptr);
    const Size size = window.size();
    if (x >= 0 && y >= 0 && x < size.width && y < size.height) window.OnMouseMove(x, y);
  }
  UpdateCursor();
}

void HostWindow::Native::UpdateCursor() {
  GdkWindow* gdk_window = widget ? gtk_widget_get_window(widget) : nullptr;
  const std::string name = window.cursor();
  if (!gdk_window || name == cursor_shown) return;
  cursor_shown = name;
  GdkCursor* cursor = name == "hand"
                          ? gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), "pointer")
                          : nullptr;
  gdk_window_set_cursor(gdk_window, cursor);  // null: the arrow
  if (cursor) g_object_unref(cursor);
}

void HostWindow::Native::ShowTooltip(const std::u16string& text) {
  if (tooltip) gtk_widget_destroy(tooltip);
  tooltip = nullptr;
  if (text.empty() || !widget) return;
  tooltip_text = platform::ToUtf8(text);
  const auto [width, height] = TooltipSize(tooltip_text);

  GtkWidget* tip = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_type_hint(GTK_WINDOW(tip), GDK_WINDOW_TYPE_HINT_TOOLTIP);
  gtk_window_set_transient_for(GTK_WINDOW(tip), GTK_WINDOW(widget));
  gtk_widget_set_app_paintable(tip, TRUE);
  gtk_widget_set_size_request(tip, width, height);
  g_signal_connect(tip, "draw", G_CALLBACK(OnTooltipDraw), this);
  // Below and right of the pointer, as desktops place them, kept on the monitor.
  GdkDisplay* display = gtk_widget_get_display(widget);
  int x = 0, y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &x,
                          &y);
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    x = std::clamp(x + 12, area.x, std::max(area.x, area.x + area.width - width));
    y = y + 20 + height <= area.y + area.height ? y + 20 : y - 8 - height;
  }
  gtk_window_move(GTK_WINDOW(tip), x, y);
  gtk_widget_show(tip);
  tooltip = tip;
}

gboolean HostWindow::Native::OnTooltipDraw(GtkWidget* tip, cairo_t* cr, Native* self) {
  const int width = gtk_widget_get_allocated_width(tip);
  const int height = gtk_widget_get_allocated_height(tip);
  CairoCanvas canvas(cr);
  self->PaintTooltip(canvas, {width, height}, self->tooltip_text);
  return TRUE;
}

gboolean HostWindow::Native::OnDraw(GtkWidget*, cairo_t* cr, Native* self) {
  CairoCanvas canvas(cr);
  self->window.Render(canvas, canvas.ClipBounds());
  ReportFirstDraw();
  return TRUE;
}

gboolean HostWindow::Native::OnMotion(GtkWidget*, GdkEventMotion* event, Native* self) {
  auto* motion = event;
  self->window.OnMouseMove(int(motion->x), int(motion->y));
  self->UpdateCursor();
  return TRUE;
}

gboolean HostWindow::Native::OnButton(GtkWidget*, GdkEventButton* event, Native* self) {
  auto* button = event;
  if (button->button != GDK_BUTTON_PRIMARY) return FALSE;
  const int x = int(button->x), y = int(button->y);
  if (button->type == GDK_BUTTON_PRESS) {
    self->drag_requested = false;
    self->window.OnMouseDown(x, y);
    if (self->drag_requested && self->widget) {
      self->drag_requested = false;
      // The window manager takes the pointer for the move: no release reaches us, so the
      // pressed state ends here.
      self->window.OnMouseLeave();
      gtk_window_begin_move_drag(GTK_WINDOW(self->widget), int(button->button), int(button->x_root),
                                 int(button->y_root), button->time);
    }
  } else if (button->type == GDK_BUTTON_RELEASE) {
    self->window.OnMouseUp(x, y);  // may destroy this window (a click that closes it)
  }
  return TRUE;
}

gboolean HostWindow::Native::OnLeave(GtkWidget*, GdkEventCrossing* event, Native* self) {
  auto* crossing = event;
  // A grab (a modal box, a move) also sends a leave; the pointer may still be over us.
  if (crossing->mode == GDK_CROSSING_NORMAL) {
    self->window.OnMouseLeave();
    self->UpdateCursor();
  }
  return FALSE;
}

gboolean HostWindow::Native::OnScroll(GtkWidget*, GdkEventScroll* event, Native* self) {
  auto* scroll = event;
  int lines = 0;
  if (scroll->direction == GDK_SCROLL_UP) lines = -1;
  if (scroll->direction == GDK_SCROLL_DOWN) lines = 1;
  if (scroll->direction == GDK_SCROLL_SMOOTH)
    lines = scroll->delta_y > 0 ? 1 : scroll->delta_y < 0 ? -1 : 0;
  if (lines != 0) self->window.OnMouseWheel(int(scroll->x), int(scroll->y), lines);
  return TRUE;
}

gboolean HostWindow::Native::OnDelete(GtkWidget*, GdkEvent*, Native* self) {
  if (!self->close_request) return FALSE;  // GTK destroys the window
  self->close_request();
  return TRUE;
}

gboolean HostWindow::Native::OnKeyPress(GtkWidget*, GdkEventKey* event, Native* self) {
  auto* key = event;
  // Shortcuts with Ctrl or Alt (Alt+F4) are the desktop's.
  if (key->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
  bool shift = (key->state & GDK_SHIFT_MASK) != 0;
  std::optional<Key> toolkit_key = ToolkitKey(key->keyval, &shift);
  // May destroy this window (a key that presses a closing button): nothing of it after.
  return toolkit_key && self->window.OnKey(*toolkit_key, shift) ? TRUE : FALSE;
}

void HostWindow::Native::OnDestroyed(GtkWidget*, Native* self) {
  self->accessibility.reset();  // while the widget still is
  if (self->tooltip) gtk_widget_destroy(self->tooltip);
  self->tooltip = nullptr;
  self->widget = nullptr;
  self->HostWindowBase::OnDestroyed();
}

}  // namespace kivelo::toolkit
