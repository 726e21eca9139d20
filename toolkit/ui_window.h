// UiWindow: a window's element tree made from a layout ("LAYOUT:main"), with what a
// host window needs around it: drawing on any canvas (a host window's, or one over pixels in
// memory, so any window can be rendered headless), mouse entry points that do hit testing,
// hover, pressed states and clicks, and callbacks for redraws, caption drags and links.
// Clicks go to the element's own kCommand subscribers, then to the window's handlers by
// element name.
//
// Bound to the UI thread: the thread that loads it (or finishes its loading in the background),
// whose default GLib main context runs its animation and slide timers. Handlers must not destroy
// the window they are called from; post that to the loop instead.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/thread_checker.h"
#include "toolkit/bitmap.h"
#include "toolkit/element.h"
#include "toolkit/geometry.h"
#include "toolkit/image.h"
#include "toolkit/timer.h"
#include "toolkit/ui_context.h"

namespace kivelo::toolkit {

// The attributes of the layout's root <SOUI> element.
struct WindowAttributes {
  std::string name;
  std::string title;  // UTF-8
  int width = 0;
  int height = 0;
  Rect margin;  // resize border of resizable windows
  bool resizable = false;
  bool app_window = true;
  bool translucent = false;
  std::string window_type;  // "appMain"
  std::string small_icon;   // "icon_logo:16"
  std::string big_icon;
  std::map<std::string, std::string, std::less<>> all;  // every attribute as written
};

class UiWindow {
 public:
  using CommandHandler = std::function<void(Element&)>;

  // Loads a window layout; null with a message naming file, line and fault on any error.
  static std::unique_ptr<UiWindow> Load(UiContext& context, std::string_view layout_name,
                                        std::string* error);

  // Load's work on a thread of its own: building a window and measuring its texts (tens of
  // milliseconds at a start, most of it opening the first fonts) then runs beside the caller's
  // own start (opening the display). Until Finish, the caller leaves the context and the text
  // state to that thread.
  class Loading {
   public:
    Loading() = default;
    Loading(Loading&&) noexcept = default;
    // Over a started loading: waits for it first, as the destructor does.
    Loading& operator=(Loading&&) noexcept;
    // Waits for the thread; a window never finished is dropped.
    ~Loading();

    bool started() const { return result_.valid(); }
    // Waits for the loading; what Load would have returned. The window belongs to the calling
    // thread, where its elements' OnCreated hooks run (animations start their timers there).
    std::unique_ptr<UiWindow> Finish(std::string* error);

   private:
    friend class UiWindow;
    struct Result {
      std::unique_ptr<UiWindow> window;
      std::vector<Element*> created;
      std::string error;
    };
    explicit Loading(std::future<Result> result) : result_(std::move(result)) {}
    // The thread's result, with the text state handed back to the calling thread.
    Result Take();

    std::future<Result> result_;
  };
  // Starts loading; with no thread to be had, the work is done at once on the calling thread.
  static Loading LoadInBackground(UiContext& context, std::string layout_name);
  ~UiWindow();
  UiWindow(const UiWindow&) = delete;
  UiWindow& operator=(const UiWindow&) = delete;

  UiContext& context() const { return context_; }
  const WindowAttributes& attributes() const { return attributes_; }
  Size size() const { return {attributes_.width, attributes_.height}; }
  Element& root() const { return *root_; }

  // Lookups over the whole tree (the root included; list rows excluded). Null when none.
  Element* FindByName(std::string_view name) const;
  // Of kind T; null, with a diagnostic line naming what was asked for, when there is none.
  template <typename T>
  T* FindByName(std::string_view name) const {
    T* found = dynamic_cast<T*>(FindByName(name));
    if (!found) ReportNotFound(name, typeid(T).name());
    return found;
  }
  // By "id" attribute, or by the named-ID table for named elements without one.
  Element* FindById(int id) const;
  template <typename T>
  T* FindById(int id) const {
    return dynamic_cast<T*>(FindById(id));
  }

  // Lays every element out again (after a change of "pos" and the like; done by SetAttribute).
  void Relayout();

  // Draws the part `dirty` of the window; the pixels there are replaced (cleared first, so a
  // translucent window stays translucent).
  void Render(Canvas& canvas, const Rect& dirty) const;
  // The whole window drawn off screen (at the device `scale`: the bitmap is the window's size
  // times it, as a screen at that scale shows it): its pixels, or written to a PNG file. An
  // empty bitmap when the backend has no pixels of that size.
  Bitmap RenderToBitmap(double scale = 1) const;
  bool SaveAsPng(const std::string& path, std::string* error) const;

  // Mouse entry points, in window pixels. Each returns whether the window needs a redraw.
  bool OnMouseMove(int x, int y);
  bool OnMouseDown(int x, int y);
  bool OnMouseUp(int x, int y);
  bool OnMouseLeave();
  // `lines` > 0 scrolls down.
  bool OnMouseWheel(int x, int y, int lines);
  Element* HitTest(int x, int y) const { return root_->HitTest(x, y); }
  Element* hovered() const { return hovered_; }
  // The cursor for the element under the mouse ("hand" or empty for the arrow).
  std::string cursor() const { return hovered_ ? hovered_->cursor() : std::string(); }
  Element* pressed() const { return pressed_; }

  // Host callbacks. The redraw handler gets every invalidated rectangle as it happens; the
  // caption handler a press on the caption (start a window move there); the link handler the
  // URL of a clicked link.
  void SetRedrawHandler(std::function<void(const Rect&)> handler) {
    redraw_handler_ = std::move(handler);
  }
  void SetCaptionDragHandler(std::function<void(Point)> handler) {
    caption_handler_ = std::move(handler);
  }
  void SetLinkHandler(std::function<void(const std::string& url)> handler) {
    link_handler_ = std::move(handler);
  }

  // Keyboard and tooltips (ui_window_input.cpp) -------------------------------------------
  // A key press; true when it was used. Tab (Shift+Tab: `shift`) moves the focus through the
  // shown, enabled elements that accept it, in tree order, round and round. Enter goes to the
  // focused element, else clicks the shown, enabled element marked "default"; Esc clicks the
  // one marked "cancel", else calls the escape handler. Other keys go to the focused element.
  // May destroy the window (a click that closes it).
  bool OnKey(Key key, bool shift = false);
  // The element with the focus; null when none (or it was hidden or disabled since).
  Element* focused() const;
  void SetFocus(Element* element);
  std::vector<Element*> FocusChain() const;
  // Esc in a window without a shown "cancel" element (a box without a close button).
  void SetEscapeHandler(std::function<void()> handler) { escape_handler_ = std::move(handler); }

  // Once the pointer has rested kTooltipDelayMs over an element with a tooltip (the deepest
  // under it), the handler gets the text to show by the pointer; an empty text hides it.
  static constexpr unsigned kTooltipDelayMs = 500;
  void SetTooltipHandler(std::function<void(const std::u16string& text)> handler) {
    tooltip_handler_ = std::move(handler);
  }
  // Clears the hover and pressed looks (a modal box took the pointer): the host then reports
  // where the pointer is, if over the window.
  void ResetPointerState();

  // Clicks by element name: one handler per name (a new one replaces the old).
  void SubscribeCommand(std::string name, CommandHandler handler);
  // Clicks that no name handler took.
  void SetCommandHandler(CommandHandler handler) { command_handler_ = std::move(handler); }

  // A screen reader's bridge: told when an element's states, name, value (a progress bar's) or
  // exposed children (a list's rows) change (toolkit/accessible.h). One observer; null removes it.
  using AccessibilityObserver = std::function<void(Element&, AccessibleChange)>;
  void SetAccessibilityObserver(AccessibilityObserver observer) {
    accessibility_observer_ = std::move(observer);
  }
  void NotifyAccessible(Element& element, AccessibleChange change) const {
    if (accessibility_observer_) accessibility_observer_(element, change);
  }

  // Called by elements.
  void Invalidate(const Rect& rect);
  void RouteCommand(Element& element);
  void OnCaptionPressed(Point point);
  // Hands a web link (http or https) to the link handler; anything else is refused with a
  // line on stderr, on every system: the desktop's handler could start a program or open a
  // file for another scheme.
  void OpenLink(const std::string& url);

 private:
  explicit UiWindow(UiContext& context);
  // The tree built and laid out, its OnCreated hooks queued in `created`; null with `error`.
  static std::unique_ptr<UiWindow> Build(UiContext& context, std::string_view layout_name,
                                         std::vector<Element*>* created, std::string* error);
  // Runs the queued hooks on the calling thread, which owns the window from now on.
  void Start(const std::vector<Element*>& created);
  void SetHovered(Element* element);
  void MoveFocus(int step);
  bool ClickMarked(bool (Element::*marked)() const);
  void UpdateTooltip(int x, int y);
  void HideTooltip();
  void ReportNotFound(std::string_view name, const char* kind) const;
  void CheckThread() const;

  UiContext& context_;
  WindowAttributes attributes_;
  std::unique_ptr<Element> root_;
  Element* hovered_ = nullptr;
  Element* pressed_ = nullptr;
  bool needs_redraw_ = false;
  bool in_layout_ = false;
  std::function<void(const Rect&)> redraw_handler_;
  std::function<void(Point)> caption_handler_;
  std::function<void(const std::string&)> link_handler_;
  std::map<std::string, CommandHandler, std::less<>> command_handlers_;
  CommandHandler command_handler_;
  Element* focused_ = nullptr;
  std::function<void()> escape_handler_;
  std::function<void(const std::u16string&)> tooltip_handler_;
  AccessibilityObserver accessibility_observer_;
  Element* tooltip_owner_ = nullptr;  // compared only: the text is copied when shown
  std::u16string tooltip_text_;
  bool tooltip_shown_ = false;
  Timer tooltip_timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::ThreadChecker owner_{"UiWindow"};
};

}  // namespace kivelo::toolkit
