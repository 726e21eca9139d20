/*
 * Puts a toolkit UiWindow on the desktop as an undecorated GTK toplevel. GTK signals come in
 * through static callbacks, which turn them into the toolkit's coordinates, keys and wheel lines;
 * the window's requests for redraws, moves, tooltips and links come back through handlers set in
 * the constructor. GTK can destroy the widget before this object goes, so widget_ turns null at
 * that moment and is tested before use wherever that may have happened. GTK has to be initialised,
 * as InitDisplay does, before a HostWindow is built. A modal run borrows the same window, and when
 * it ends the owner gets its pointer state and focus back.
 */
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/utf.h"
#include "toolkit/host/host_window.h"
#include "toolkit/resource_provider.h"
#include "toolkit/text_renderer.h"

namespace kivelo::toolkit {

namespace {

// The caller owns the reference returned. An empty name means no icon and is not reported; a
// missing resource is reported, and data that does not decode gives null without a message.
GdkPixbuf* LoadIcon(const UiContext& context, const std::string& name) {
  if (name.empty()) return nullptr;
  std::optional<std::string> bytes = ReadNamedResource(context.provider(), name);
  if (!bytes) {
    std::fprintf(stderr, "toolkit: window icon %s is missing\n", name.c_str());
    return nullptr;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  // Close tells the loader that the data is complete, so the pixbuf is asked for after both the
  // write and the close have succeeded.
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf and hands it out without a reference, so one is taken here before
    // the loader is released.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// The toolkit's key for a GDK key value; Shift+Tab arrives as its own value.
std::optional<Key> ToolkitKey(unsigned keyval, bool* shift) {
  // The keypad's keys have GDK values of their own and are folded into the same toolkit keys.
  // `shift` is raised for the back-tab value and otherwise left as the caller set it.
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
    // OnKeyPress answers FALSE for these, which leaves the key to GTK.
    default:
      return std::nullopt;
  }
}

// Opens `url` with the desktop's handler, without waiting for it; a failure (no handler at all,
// a handler that does not start) leaves a line on stderr. gtk_show_uri_on_window would report
// success even where nothing can open the link.
void OpenUri(GdkDisplay* display, const std::string& url) {
  // This call returns a new reference, given back at the end of the function.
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
        // Frees the copy of the URL made for this callback; the caller's string may be gone by the
        // time the launch finishes.
        g_free(data);
      },
      g_strdup(url.c_str()));
  g_object_unref(launch);
}

// Tooltip look: light text on the installer's dark tone, wrapped at a readable width.
constexpr int kTooltipPadding = 5;
// This limits the text alone. The padding is added afterwards, so a text 300 wide makes a tip 310
// wide.
constexpr int kTooltipMaxWidth = 300;

// Used both to measure the tip and to draw it: if the two styles differed, the text would wrap
// differently from the box made for it.
TextStyle TooltipStyle(const UiContext& context) {
  TextStyle style;
  style.font = context.default_font();
  style.color = {240, 240, 240, 255};
  style.multi_line = true;
  return style;
}

}  // namespace

bool InitDisplay(std::string* error) {
  // Unlike gtk_init, gtk_init_check returns when there is no display instead of ending the
  // process, so the caller can report the reason. `error` may be null.
  if (gtk_init_check(nullptr, nullptr)) return true;
  const char* display = std::getenv("DISPLAY");
  if (error) {
    *error = std::string("cannot open the display") +
             (display ? std::string(" \"") + display + "\"" : std::string(" (DISPLAY is not set)"));
  }
  return false;
}

// `window` is used up to the destructor, which resets its handlers, so it has to outlive this
// object. `owner` may be null; where it is set, it is asked whether it is destroyed before its
// widget is used.
HostWindow::HostWindow(UiWindow& window, HostWindow* owner) : window_(window), owner_(owner) {
  const WindowAttributes& attributes = window.attributes();
  GtkWindow* gtk_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  widget_ = GTK_WIDGET(gtk_window);
  gtk_window_set_title(gtk_window, attributes.title.c_str());
  gtk_window_set_decorated(gtk_window, FALSE);
  gtk_window_set_resizable(gtk_window, attributes.resizable);
  // The size request is the smallest size GTK allows and the default size is the one it starts
  // with, so a resizable window can grow from its attributes' size but not shrink below it.
  gtk_widget_set_size_request(widget_, attributes.width, attributes.height);
  gtk_window_set_default_size(gtk_window, attributes.width, attributes.height);
  // GTK then paints no theme background, which leaves the surface to OnDraw.
  gtk_widget_set_app_paintable(widget_, TRUE);
  if (!attributes.app_window) gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_DIALOG);
  if (owner_ && !owner_->destroyed()) {
    gtk_window_set_transient_for(gtk_window, GTK_WINDOW(owner_->widget()));
  }
  if (attributes.translucent) {
    // Without a compositor the transparent pixels show black; the window still works.
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget_));
    // The visual has to be chosen before the widget is realized, since an X window cannot change
    // it afterwards.
    if (rgba) gtk_widget_set_visual(widget_, rgba);
  }
  GList* icons = nullptr;
  for (const std::string* name : {&attributes.small_icon, &attributes.big_icon}) {
    if (GdkPixbuf* icon = LoadIcon(window.context(), *name)) icons = g_list_append(icons, icon);
  }
  if (icons) {
    // GTK takes its own references to the icons, so the list and the references from LoadIcon are
    // released right after.
    gtk_window_set_icon_list(gtk_window, icons);
    g_list_free_full(icons, g_object_unref);
  }
  // GDK delivers just the events a window has asked for; without the motion, leave and scroll
  // masks the handlers below would stay silent.
  gtk_widget_add_events(widget_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                     GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK |
                                     GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK);
  // The callbacks are static, so `this` travels as the user data and arrives as their last
  // argument, `self`.
  g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(widget_, "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(widget_, "button-release-event", G_CALLBACK(OnButton), this);
  g_signal_connect(widget_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(widget_, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(widget_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(widget_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(widget_, "destroy", G_CALLBACK(OnDestroyed), this);

  window_.SetRedrawHandler([this](const Rect& rect) {
    if (widget_)
      gtk_widget_queue_draw_area(widget_, rect.left, rect.top, rect.width(), rect.height());
  });
  // This just notes the wish. Starting a move needs the button, root position and time of the
  // press, which OnButton has at hand, so it checks the flag once the press has been handled.
  window_.SetCaptionDragHandler([this](Point) { drag_requested_ = true; });
  window_.SetTooltipHandler([this](const std::u16string& text) { ShowTooltip(text); });
  window_.SetLinkHandler([this](const std::string& url) {
    if (widget_) OpenUri(gtk_widget_get_display(widget_), url);
  });
}

HostWindow::~HostWindow() {
  // These handlers capture `this`, and the UiWindow lives on, so they are taken out before
  // anything else goes.
  window_.SetRedrawHandler(nullptr);
  window_.SetCaptionDragHandler(nullptr);
  window_.SetLinkHandler(nullptr);
  window_.SetTooltipHandler(nullptr);
  // Dropped before Destroy, so that OnDestroyed does not call out from a half-finished destructor.
  destroy_handler_ = nullptr;
  Destroy();
}

void HostWindow::Show() {
  if (!widget_) return;
  GtkWindow* gtk_window = GTK_WINDOW(widget_);
  // Over a living owner GTK does the centring and offset_ plays no part; without one the position
  // is worked out from the monitor's work area, which leaves out panels and docks.
  if (owner_ && !owner_->destroyed()) {
    gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    GdkDisplay* display = gtk_widget_get_display(widget_);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Some desktops name no primary monitor; the first one serves then.
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);
      const Size size = window_.size();
      // A window 600 wide with an offset of 20 on a work area from 0 to 1920 gets x = 660 + 20 =
      // 680, and the clamp below holds it between 0 and 1320.
      const int x = area.x + (area.width - size.width) / 2 + offset_.x;
      const int y = area.y + (area.height - size.height) / 2 + offset_.y;
      gtk_window_move(gtk_window, std::clamp(x, area.x, area.x + area.width - size.width),
                      std::clamp(y, area.y, area.y + area.height - size.height));
    }
  }
  // Drawn once off screen first: images are decoded and fonts loaded before the window maps,
  // so it never shows as an empty rectangle while its first draw runs.
  if (!gtk_widget_get_visible(widget_)) window_.RenderToSurface();
  gtk_widget_show(widget_);
  // For a window already on screen the call above changes nothing, and this one brings it to the
  // front.
  gtk_window_present(gtk_window);
}

void HostWindow::Minimize() {
  if (widget_) gtk_window_iconify(GTK_WINDOW(widget_));
}

// A second call does nothing, as widget_ is null by then.
void HostWindow::Destroy() {
  if (widget_) gtk_widget_destroy(widget_);  // OnDestroyed clears widget_
}

// Passes the dialog two callbacks, one that makes this window modal and shows it and one that
// hides it, and returns the dialog's code. When the widget is already gone, the dialog runs
// without them.
int HostWindow::RunModal(ModalDialog& dialog) {
  if (!widget_) return dialog.Run();
  // Lets OnDestroyed end the dialog if the window is destroyed while Run is still going; it is
  // cleared afterwards because the dialog belongs to the caller.
  dialog_ = &dialog;
  const int code = dialog.Run(
      [this] {
        gtk_window_set_modal(GTK_WINDOW(widget_), TRUE);
        Show();
      },
      [this] {
        // The run may have ended because the window was destroyed, and then there is nothing to
        // hide.
        if (widget_) gtk_widget_hide(widget_);
      });
  dialog_ = nullptr;
  if (owner_ && !owner_->destroyed()) owner_->OnModalClosed();
  return code;
}

void HostWindow::OnModalClosed() {
  // The box had the pointer: what was hovered or pressed before it opened looks so no longer,
  // and what is under the pointer now is told at once rather than at its next move.
  window_.ResetPointerState();
  // The keys come back here too (a desktop without window manager would leave them nowhere).
  if (widget_) gtk_window_present(GTK_WINDOW(widget_));
  // Null until the widget has been realized; the pointer lookup is skipped then.
  GdkWindow* gdk_window = widget_ ? gtk_widget_get_window(widget_) : nullptr;
  GdkSeat* seat =
      gdk_window ? gdk_display_get_default_seat(gdk_window_get_display(gdk_window)) : nullptr;
  if (seat) {
    int x = 0, y = 0;
    gdk_window_get_device_position(gdk_window, gdk_seat_get_pointer(seat), &x, &y, nullptr);
    const Size size = window_.size();
    // The position is relative to this window, so a pointer elsewhere gives negative or too large
    // values. No move is sent for those, and the reset above stands.
    if (x >= 0 && y >= 0 && x < size.width && y < size.height) window_.OnMouseMove(x, y);
  }
  UpdateCursor();
}

// Called after events that may change what lies under the pointer. The name last applied is kept
// in cursor_shown_, so GDK is asked for a cursor just when the name changes; without a GDK window
// nothing is recorded and a later call tries again.
void HostWindow::UpdateCursor() {
  GdkWindow* gdk_window = widget_ ? gtk_widget_get_window(widget_) : nullptr;
  const std::string name = window_.cursor();
  if (!gdk_window || name == cursor_shown_) return;
  cursor_shown_ = name;
  GdkCursor* cursor = name == "hand"
                          ? gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), "pointer")
                          : nullptr;
  gdk_window_set_cursor(gdk_window, cursor);  // null: the arrow
  // The GDK window holds its own reference to the cursor.
  if (cursor) g_object_unref(cursor);
}

// Replaces the tip on show, if there is one; an empty text just takes it away.
void HostWindow::ShowTooltip(const std::u16string& text) {
  if (tooltip_) gtk_widget_destroy(tooltip_);
  tooltip_ = nullptr;
  if (text.empty() || !widget_) return;
  // Kept in a member because OnTooltipDraw reads it each time the tip is painted, long after this
  // call.
  tooltip_text_ = platform::ToUtf8(text);
  const Size text_size =
      MeasureText(tooltip_text_, TooltipStyle(window_.context()), kTooltipMaxWidth);
  const int width = text_size.width + 2 * kTooltipPadding;
  const int height = text_size.height + 2 * kTooltipPadding;

  // A popup is placed by the program and not by the window manager, so the position computed below
  // is kept.
  GtkWidget* tip = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_type_hint(GTK_WINDOW(tip), GDK_WINDOW_TYPE_HINT_TOOLTIP);
  gtk_window_set_transient_for(GTK_WINDOW(tip), GTK_WINDOW(widget_));
  gtk_widget_set_app_paintable(tip, TRUE);
  gtk_widget_set_size_request(tip, width, height);
  g_signal_connect(tip, "draw", G_CALLBACK(OnTooltipDraw), this);
  // Below and right of the pointer, as desktops place them, kept on the monitor.
  GdkDisplay* display = gtk_widget_get_display(widget_);
  int x = 0, y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &x,
                          &y);
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // With a work area from 0 to 1920 and a tip 100 wide, a pointer at 1900 gives 1912, held back
    // to 1820. The max covers a tip wider than the area, where the upper bound would otherwise
    // fall below the lower one, which std::clamp does not allow.
    x = std::clamp(x + 12, area.x, std::max(area.x, area.x + area.width - width));
    // A tip that would pass the bottom goes above the pointer. With a height of 30, a bottom edge
    // at 1040 and the pointer at 1000, 1050 is too low, so y becomes 962.
    y = y + 20 + height <= area.y + area.height ? y + 20 : y - 8 - height;
  }
  gtk_window_move(GTK_WINDOW(tip), x, y);
  gtk_widget_show(tip);
  tooltip_ = tip;
}

int HostWindow::OnTooltipDraw(GtkWidget* tip, void* cr, HostWindow* self) {
  auto* context = static_cast<cairo_t*>(cr);
  const int width = gtk_widget_get_allocated_width(tip);
  const int height = gtk_widget_get_allocated_height(tip);
  cairo_set_source_rgb(context, 0.16, 0.18, 0.23);
  cairo_paint(context);
  cairo_set_source_rgb(context, 0.45, 0.48, 0.55);
  cairo_set_line_width(context, 1);
  // Cairo centres a line on its path, so the half-pixel inset makes the border one wide fill whole
  // pixels instead of blurring over two.
  cairo_rectangle(context, 0.5, 0.5, width - 1, height - 1);
  cairo_stroke(context);
  DrawText(context,
           {kTooltipPadding, kTooltipPadding, width - kTooltipPadding, height - kTooltipPadding},
           self->tooltip_text_, TooltipStyle(self->window_.context()));
  return TRUE;
}

int HostWindow::OnDraw(GtkWidget*, void* cr, HostWindow* self) {
  auto* context = static_cast<cairo_t*>(cr);
  double x1, y1, x2, y2;
  cairo_clip_extents(context, &x1, &y1, &x2, &y2);
  // Rounded outwards, so pixels the clip touches in part are drawn too: 10.4 to 20.2 becomes 10 to
  // 21.
  Rect dirty{int(std::floor(x1)), int(std::floor(y1)), int(std::ceil(x2)), int(std::ceil(y2))};
  self->window_.Render(context, dirty);
  // The window benchmark times the start by this line (the same as its reference program).
  static bool reported = false;
  if (!reported && std::getenv("KIVELO_REPORT_FIRST_DRAW") != nullptr) {
    reported = true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "first-draw %lld\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  }
  return TRUE;
}

int HostWindow::OnMotion(GtkWidget*, void* event, HostWindow* self) {
  auto* motion = static_cast<GdkEventMotion*>(event);
  self->window_.OnMouseMove(int(motion->x), int(motion->y));
  // The move may have changed the cursor the window wants, so it is read afterwards.
  self->UpdateCursor();
  return TRUE;
}

// Serves both press and release. GDK's extra double-click event matches neither branch and is
// swallowed, since its second press has already arrived as an ordinary one.
int HostWindow::OnButton(GtkWidget*, void* event, HostWindow* self) {
  auto* button = static_cast<GdkEventButton*>(event);
  if (button->button != GDK_BUTTON_PRIMARY) return FALSE;
  const int x = int(button->x), y = int(button->y);
  if (button->type == GDK_BUTTON_PRESS) {
    // Cleared first, so a request left from earlier cannot turn this press into a move.
    self->drag_requested_ = false;
    self->window_.OnMouseDown(x, y);
    // The flag is raised by the caption drag handler while OnMouseDown runs. The press may also
    // have destroyed the widget, hence the second test.
    if (self->drag_requested_ && self->widget_) {
      self->drag_requested_ = false;
      // The window manager takes the pointer for the move: no release reaches us, so the
      // pressed state ends here.
      self->window_.OnMouseLeave();
      gtk_window_begin_move_drag(GTK_WINDOW(self->widget_), int(button->button),
                                 int(button->x_root), int(button->y_root), button->time);
    }
  } else if (button->type == GDK_BUTTON_RELEASE) {
    self->window_.OnMouseUp(x, y);  // may destroy this window (a click that closes it)
  }
  return TRUE;
}

int HostWindow::OnLeave(GtkWidget*, void* event, HostWindow* self) {
  auto* crossing = static_cast<GdkEventCrossing*>(event);
  // A grab (a modal box, a move) also sends a leave; the pointer may still be over us.
  if (crossing->mode == GDK_CROSSING_NORMAL) {
    self->window_.OnMouseLeave();
    self->UpdateCursor();
  }
  return FALSE;
}

int HostWindow::OnScroll(GtkWidget*, void* event, HostWindow* self) {
  auto* scroll = static_cast<GdkEventScroll*>(event);
  int lines = 0;
  if (scroll->direction == GDK_SCROLL_UP) lines = -1;
  if (scroll->direction == GDK_SCROLL_DOWN) lines = 1;
  // A smooth event carries a distance instead of a direction, and its sign alone decides: a
  // delta_y of 0.2 counts as one line down. Purely sideways scrolling leaves 0 and is not passed
  // on.
  if (scroll->direction == GDK_SCROLL_SMOOTH)
    lines = scroll->delta_y > 0 ? 1 : scroll->delta_y < 0 ? -1 : 0;
  if (lines != 0) self->window_.OnMouseWheel(int(scroll->x), int(scroll->y), lines);
  return TRUE;
}

int HostWindow::OnDelete(GtkWidget*, void*, HostWindow* self) {
  if (!self->close_request_) return FALSE;  // GTK destroys the window
  // With a close handler set, the decision is the handler's; TRUE keeps GTK from destroying the
  // window itself.
  self->close_request_();
  return TRUE;
}

int HostWindow::OnKeyPress(GtkWidget*, void* event, HostWindow* self) {
  auto* key = static_cast<GdkEventKey*>(event);
  // Shortcuts with Ctrl or Alt (Alt+F4) are the desktop's.
  if (key->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
  bool shift = (key->state & GDK_SHIFT_MASK) != 0;
  std::optional<Key> toolkit_key = ToolkitKey(key->keyval, &shift);
  // May destroy this window (a key that presses a closing button): nothing of it after.
  return toolkit_key && self->window_.OnKey(*toolkit_key, shift) ? TRUE : FALSE;
}

// Runs for each way the widget can go: Destroy, the destructor or GTK's own close. The tip is a
// toplevel of its own and has to be destroyed separately.
void HostWindow::OnDestroyed(GtkWidget*, HostWindow* self) {
  if (self->tooltip_) gtk_widget_destroy(self->tooltip_);
  self->tooltip_ = nullptr;
  self->widget_ = nullptr;
  // A modal run still waiting on this window would have nothing left to end it, so it ends with
  // code 0.
  if (self->dialog_) self->dialog_->EndDialog(0);
  // Called last and from a local, so the handler outlives its own call even if it deletes this
  // object; nothing of `self` is touched after it.
  if (auto handler = std::move(self->destroy_handler_)) handler();
}

}  // namespace kivelo::toolkit
