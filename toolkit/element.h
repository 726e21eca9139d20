// Element: one node of a window's element tree (the layout's "window" element and the base of
// every other kind). It has a name and an optional identifier, a rectangle resolved from its
// "pos" and "size", a text, a state (StateBits), skins and colours, children, and events.
//
// Attributes are set through a table of typed setters per class (ApplyAttribute,
// toolkit/attr_table.h); a class looks in its own table and hands unknown names to its base
// class.
//
// Bound to the UI thread, like the window that owns the tree.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/accessible.h"
#include "toolkit/color.h"
#include "toolkit/font_style.h"
#include "toolkit/geometry.h"
#include "toolkit/layout_pos.h"
#include "toolkit/state.h"
#include "toolkit/text_renderer.h"

namespace kivelo::toolkit {

class Canvas;
class Element;
class Skin;
class UiContext;
class UiWindow;

enum class EventKind {
  kCommand,       // a click (buttons, check boxes, links, list rows)
  kStateChanged,  // the state bits changed (old_state, new_state)
};

struct Event {
  EventKind kind;
  Element* sender = nullptr;
  uint32_t old_state = 0;
  uint32_t new_state = 0;
  bool handled = false;  // set by a handler that wants no further handling
};

using EventHandler = std::function<void(Event&)>;

enum class AttrResult { kOk, kUnknown, kBadValue };

// The keys the toolkit acts on; the host maps its own key codes to these.
enum class Key { kTab, kReturn, kEscape, kSpace, kUp, kDown, kHome, kEnd, kPageUp, kPageDown };

class Element {
 public:
  explicit Element(UiContext* context);
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // The layout's element name of this class ("window", "text", ...).
  virtual std::string_view tag() const { return "window"; }

  // Identity -------------------------------------------------------------------------------
  const std::string& name() const { return name_; }
  // The "id" attribute, else the named-ID table's number for the name, else none.
  std::optional<int> id() const;

  // Tree -----------------------------------------------------------------------------------
  Element* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Element>>& children() const { return children_; }
  Element* AddChild(std::unique_ptr<Element> child);
  // Depth-first among the descendants (not list rows), first match; null when none.
  Element* FindChildByName(std::string_view name);
  Element* FindChildById(int id);
  template <typename T>
  T* FindChildByName(std::string_view name) {
    return dynamic_cast<T*>(FindChildByName(name));
  }
  // The window of the tree; null while the tree is being built or for a detached element.
  UiWindow* window() const;
  UiContext* context() const { return context_; }

  // Text (UTF-16) ---------------------------------------------------------------------------
  const std::u16string& text() const { return text_; }
  void SetText(std::u16string text);
  const std::u16string& tooltip() const { return tooltip_; }
  // The mouse cursor the host shows over the element: "hand", or empty for the arrow.
  const std::string& cursor() const { return cursor_; }
  void SetTooltip(std::u16string text) { tooltip_ = std::move(text); }
  // The layout's "accessibleName": what a screen reader calls an element whose looks say it
  // (a picture button); empty when its text or tooltip does (toolkit/accessible.h).
  const std::u16string& accessible_name() const { return accessible_name_; }

  // State ----------------------------------------------------------------------------------
  uint32_t state() const { return state_; }
  bool visible() const { return visible_; }  // own flag
  bool IsVisibleInTree() const { return !(state_ & kStateInvisible); }
  void SetVisible(bool visible);
  bool enabled() const { return !(state_ & kStateDisabled); }
  void SetEnabled(bool enabled);
  bool checked() const { return state_ & kStateCheck; }
  void SetChecked(bool checked);

  // Attributes -----------------------------------------------------------------------------
  // Sets an attribute as the layout would, at any time: "pos", "size" and the like lay the
  // window out again at once. kUnknown for a name no class of this element knows, kBadValue
  // for a value it cannot take (why: attribute_error()). The raw value is kept (GetAttribute).
  AttrResult SetAttribute(std::string_view name, std::string_view value);
  std::optional<std::string> GetAttribute(std::string_view name) const;
  const std::string& attribute_error() const { return attribute_error_; }

  // Geometry -------------------------------------------------------------------------------
  const Rect& rect() const { return rect_; }
  // The rectangle inside the margin: where children and text go.
  Rect client_rect() const;
  // Lays this element and its children out: `parent` is the parent's client rectangle,
  // `previous` the previous sibling's rectangle or null.
  void Layout(const Rect& parent, const Rect* previous);
  // Gives the element `rect` outright (containers that place their children themselves: tab
  // pages, list rows) and lays its children out inside it.
  void PlaceAt(const Rect& rect);

  // Events ---------------------------------------------------------------------------------
  // One handler per (kind, key): subscribing again with the same key is ignored (false).
  bool Subscribe(EventKind kind, const void* key, EventHandler handler);
  void Unsubscribe(EventKind kind, const void* key);
  // While muted the element fires no event.
  void MuteEvents(bool mute) { muted_ = mute; }
  // Runs the handlers in order of subscription until one marks the event handled.
  bool FireEvent(Event& event);

  intptr_t user_data() const { return user_data_; }
  void set_user_data(intptr_t data) { user_data_ = data; }

  // Drawing and input ----------------------------------------------------------------------
  // Draws the element and its children if shown.
  void Draw(Canvas& canvas);
  // The deepest shown, enabled element at (x, y) that takes the mouse; null when none.
  virtual Element* HitTest(int x, int y);
  // Whether the element takes clicks and hover itself.
  virtual bool AcceptsMouse() const { return false; }
  // A click (press and release over the element): default fires kCommand.
  virtual void OnClick();
  // Mouse moves while this element holds the press (drags). True when something changed.
  virtual bool OnMouseDrag(int /*x*/, int /*y*/) { return false; }
  virtual bool OnMousePress(int /*x*/, int /*y*/) { return false; }
  // The press ends (wherever the pointer is).
  virtual void OnMouseRelease() {}
  virtual bool OnMouseWheel(int /*x*/, int /*y*/, int /*lines*/) { return false; }
  // Asks the host to redraw the element's rectangle.
  void Invalidate();

  // Keyboard ------------------------------------------------------------------------------
  // Whether Tab stops here (buttons, check boxes, links, lists). The layouts' "focusable"
  // only keeps a click from taking the focus, which a click never does here.
  virtual bool AcceptsFocus() const { return false; }
  bool focused() const { return state_ & kStateFocus; }
  // A key while the element has the focus; true when it used it.
  virtual bool OnKey(Key /*key*/) { return false; }
  // Set by the window when the focus comes or goes.
  virtual void OnFocusChanged(bool focused) { SetStateBits(kStateFocus, focused); }
  // The "default" and "cancel" attributes: the shown one is clicked by Enter / Esc.
  bool is_default() const { return is_default_; }
  bool is_cancel() const { return is_cancel_; }
  // The deepest shown element at (x, y) with a tooltip, this one included; null when none.
  virtual Element* TooltipAt(int x, int y);

  // Called by the loader once all attributes and children are set.
  virtual void OnCreated() {}
  // Called when IsVisibleInTree changes (after the state event).
  virtual void OnTreeVisibilityChanged() {}

  // Hover and pressed bits, set by the window.
  void SetMouseState(uint32_t bits, bool on);

  // The text style with the element's font and colour for the current state.
  TextStyle CurrentTextStyle() const;

 protected:
  // Looks the name up in this class's attribute table (toolkit/attr_table.h); a class hands
  // names it does not know to its base class's.
  virtual AttrResult ApplyAttribute(std::string_view name, std::string_view value);
  // Sets the attribute from `table`: kUnknown when the table has no such name, kBadValue with
  // the table's reason kept for attribute_error().
  template <typename Table, typename T>
  AttrResult ApplyFrom(const Table& table, T& self, std::string_view name, std::string_view value) {
    const auto* set = table.Find(name);
    if (!set) return AttrResult::kUnknown;
    std::string why;
    if ((*set)(self, value, &why)) return AttrResult::kOk;
    attribute_error_ = std::move(why);
    return AttrResult::kBadValue;
  }

  // DrawSelf: the background colour, "ncskin" over the whole rectangle, the skin
  // (DrawSkin), the border, then the content (DrawContent: the text in the client rectangle).
  virtual void DrawSelf(Canvas& canvas);
  virtual void DrawSkin(Canvas& canvas);
  virtual void DrawContent(Canvas& canvas);
  virtual void DrawChildren(Canvas& canvas);
  // Marks the focus, over the children: default a ring round the element.
  virtual void DrawFocus(Canvas& canvas) { DrawFocusRing(canvas, rect_); }
  // The focus ring: a dotted line just inside `rect`.
  static void DrawFocusRing(Canvas& canvas, const Rect& rect);
  const std::string& text_utf8() const { return text_utf8_; }
  // The size the content asks for when "size" leaves it to the content.
  virtual Size MeasureContent(int width);
  // After this element's rectangle is set: lays the children out.
  virtual void LayoutChildren();
  void SetStateBits(uint32_t bits, bool on);
  // Tells the window's accessibility observer (a screen reader's bridge) of a change.
  void NotifyAccessible(AccessibleChange change);
  // The "textMode" attribute: Windows text-drawing flags.
  void SetTextMode(int flags);
  void UpdateTreeVisibility(bool parent_visible);
  void RequestLayout();

  // For subclasses: the skin, and the looks a kind starts with (a button's centred text and
  // hand cursor) before the layout's attributes.
  Skin* skin() const { return skin_; }
  void set_align(HAlign align) { align_ = align; }
  void set_valign(VAlign valign) { valign_ = valign; }
  void set_cursor(std::string cursor) { cursor_ = std::move(cursor); }

 private:
  friend class UiWindow;
  friend class ListView;
  struct Subscription {
    EventKind kind;
    const void* key;
    EventHandler handler;
  };

  std::string name_;
  std::optional<int> id_;
  UiContext* context_;
  Element* parent_ = nullptr;
  UiWindow* owner_window_ = nullptr;  // set on the root only
  std::vector<std::unique_ptr<Element>> children_;

  std::u16string text_;
  std::u16string tooltip_;
  std::u16string accessible_name_;
  std::string cursor_;
  uint32_t state_ = kStateNormal;
  bool visible_ = true;

  PosSpec pos_;
  Size size_{kSizeContent, kSizeContent};
  Rect margin_;
  Rect rect_;

  Skin* skin_ = nullptr;
  Skin* ncskin_ = nullptr;
  FontStyle font_;
  std::optional<FontStyle> font_hover_;
  Color color_text_{255, 255, 255, 255};
  std::optional<Color> color_text_disable_;
  std::optional<Color> color_text_hover_;
  Color color_bkgnd_;
  std::optional<Color> color_hover_;
  Color color_border_;
  HAlign align_ = HAlign::kLeft;
  VAlign valign_ = VAlign::kTop;
  bool ellipsis_ = false;
  bool is_default_ = false;
  bool is_cancel_ = false;
  bool multi_line_ = false;
  int line_spacing_ = 0;

  std::vector<Subscription> subscriptions_;
  bool muted_ = false;
  intptr_t user_data_ = 0;
  std::unordered_map<std::string, std::string> raw_attributes_;
  std::string attribute_error_;
  std::string text_utf8_;  // cache of text_ for drawing
};

}  // namespace kivelo::toolkit
