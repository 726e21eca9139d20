/*
 * Shows a window's elements to Windows accessibility clients as IAccessible objects. A client
 * first gets the root's object and walks the tree from there; the bridge makes an object when an
 * element is first needed and keeps it under both the element and an id. The other way, OnChange
 * turns the window's change reports into events that carry a negated id, which Resolve maps back
 * to the object when a client asks with it. Default actions are posted to the window with the
 * object's id, for RunAction to carry out. Objects still held by clients when the bridge ends are
 * cut off from it.
 */
#include "toolkit/win/accessible_win.h"

#include <oleacc.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "toolkit/accessible.h"
#include "toolkit/element.h"
#include "toolkit/list_view.h"

namespace kivelo::toolkit {

// One exposed element as an IAccessible. Its properties are asked with CHILDID_SELF, or with a
// child id (a child's 1-based index, or any object's negative id, as events name them), which
// is answered by that object.
class ElementAccessible final : public IAccessible {
 public:
  ElementAccessible(AccessibleBridgeWin* bridge, Element* element, LONG id)
      : bridge_(bridge), element_(element), id_(id) {}

  LONG id() const { return id_; }
  Element* element() const { return element_; }
  // The states clients were last told of (the bridge announces changes only).
  uint32_t told_states = 0;
  // Clients may hold references after the bridge has gone. The two pointers turn null together, so
  // a test of element_ covers bridge_ as well, and methods that need them return an error.
  void Disconnect() {
    bridge_ = nullptr;
    element_ = nullptr;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      // The reference belongs to the caller. One pointer serves all three interfaces, so clients
      // that compare IUnknown pointers see one object.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The decrement's own result decides: refs_ may be changed by another thread in between, and
    // it no longer exists after the delete.
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return ULONG(left);
  }

  // IDispatch: the properties are reached through IAccessible's own methods only.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!element_) return RPC_E_DISCONNECTED;
    // Goes by the exposed tree, so the parent given here may differ from the element's direct
    // parent.
    if (Element* up = AccessibleParentOf(*element_)) return Hand(bridge_->ObjectFor(*up), parent);
    // The root's parent is the system's object for the window itself.
    return AccessibleObjectFromWindow(bridge_->hwnd(), DWORD(OBJID_WINDOW), IID_IDispatch,
                                      reinterpret_cast<void**>(parent));
  }
  // Counts direct exposed children. Indexes from 1 to this count are valid child ids in Resolve.
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (!element_) return RPC_E_DISCONNECTED;
    *count = long(AccessibleChildrenOf(*element_).size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!element_) return RPC_E_DISCONNECTED;
    // CHILDID_SELF names this object, not a child, so it is refused here although Resolve would
    // accept it.
    if (child.vt != VT_I4 || child.lVal == CHILDID_SELF) return E_INVALIDARG;
    ElementAccessible* found = Resolve(child);
    return found ? Hand(found, out) : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    return Ask(child, name, [](ElementAccessible& self, BSTR* out) {
      return String(AccessibleNameOf(*self.element_), out);
    });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return Ask(child, value, [](ElementAccessible& self, BSTR* out) {
      if (auto v = AccessibleValueOf(*self.element_)) {
        // At least 1, so an empty range does not divide by zero. The multiplication comes first to
        // keep the integer division exact enough: 30 in a range of 0 to 120 is 3000 / 120, "25%".
        const int span = std::max(1, v->max - v->min);
        const std::wstring percent = std::to_wstring((v->value - v->min) * 100 / span) + L"%";
        *out = SysAllocString(percent.c_str());
        return *out ? S_OK : E_OUTOFMEMORY;
      }
      // An element with no numeric value gives its text if it is an edit; for other roles there is
      // no such property.
      if (AccessibleRoleOf(*self.element_) == AccessibleRole::kEdit)
        return String(AccessibleTextOf(*self.element_), out);
      return HRESULT(DISP_E_MEMBERNOTFOUND);
    });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* out) override { return Nothing(out); }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return Ask(child, role, [](ElementAccessible& self, VARIANT* out) {
      out->vt = VT_I4;
      out->lVal = MsaaRole(AccessibleRoleOf(*self.element_));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return Ask(child, state, [](ElementAccessible& self, VARIANT* out) {
      out->vt = VT_I4;
      out->lVal = MsaaState(AccessibleStatesOf(*self.element_));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override { return Nothing(out); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (topic) *topic = 0;
    return Nothing(file);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override {
    return Nothing(out);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!focus) return E_POINTER;
    VariantInit(focus);
    if (!element_) return RPC_E_DISCONNECTED;
    Element* focused = bridge_->window().focused();
    // The list holds the window's focus, but the client is told of the focused row when that row
    // has a panel. The cast gives null when nothing is focused.
    if (auto* list = dynamic_cast<ListView*>(focused)) {
      if (ItemPanel* row = list->RowPanel(list->focused_row())) focused = row;
    }
    if (!focused) return S_FALSE;
    if (focused == element_) {
      focus->vt = VT_I4;
      focus->lVal = CHILDID_SELF;
      return S_OK;
    }
    // Climbs from the focused element. If this object is met on the way, the focus is inside it
    // and is handed out as an object; otherwise it lies elsewhere and the answer stays empty.
    for (Element* e = AccessibleParentOf(*focused); e; e = AccessibleParentOf(*e)) {
      if (e == element_) {
        focus->vt = VT_DISPATCH;
        return Hand(bridge_->ObjectFor(*focused), &focus->pdispVal);
      }
    }
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (!selection) return E_POINTER;
    VariantInit(selection);
    return element_ ? S_FALSE : RPC_E_DISCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return Ask(child, action, [](ElementAccessible& self, BSTR* out) {
      // The name is widened one char at a time, which is right only for ASCII names.
      const std::string_view name = AccessibleActionName(AccessibleActionOf(*self.element_));
      if (name.empty()) return HRESULT(DISP_E_MEMBERNOTFOUND);
      return String(std::u16string(name.begin(), name.end()), out);
    });
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    ElementAccessible* target = Resolve(child);
    if (!target || !target->element_) return E_INVALIDARG;
    Element& e = *target->element_;
    // An exact comparison: the focus flag combined with a selection flag is turned down too.
    if (flags != SELFLAG_TAKEFOCUS) return DISP_E_MEMBERNOTFOUND;
    // S_FALSE means the call was understood but the focus did not move.
    if (!e.AcceptsFocus() || !e.enabled() || !e.IsVisibleInTree()) return S_FALSE;
    bridge_->window().SetFocus(&e);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    ElementAccessible* target = Resolve(child);
    if (!target || !target->element_) return element_ ? E_INVALIDARG : RPC_E_DISCONNECTED;
    const Rect& rect = target->element_->rect();
    const double scale = bridge_->DeviceScale();
    // Layout units are scaled to the client area's pixels before the move to screen coordinates.
    // At scale 1.5 a left of 10 becomes 15, and a width of 33 becomes 49.5, rounded to 50.
    POINT origin{std::lround(rect.left * scale), std::lround(rect.top * scale)};
    ClientToScreen(bridge_->hwnd(), &origin);
    *left = origin.x;
    *top = origin.y;
    *width = std::lround(rect.width() * scale);
    *height = std::lround(rect.height() * scale);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    VariantInit(end);
    ElementAccessible* from = Resolve(start);
    if (!from || !from->element_) return element_ ? E_INVALIDARG : RPC_E_DISCONNECTED;
    Element& e = *from->element_;
    Element* to = nullptr;
    if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) {
      std::vector<Element*> children = AccessibleChildrenOf(e);
      if (!children.empty())
        to = direction == NAVDIR_FIRSTCHILD ? children.front() : children.back();
    } else if (direction == NAVDIR_NEXT || direction == NAVDIR_PREVIOUS) {
      // Siblings are the parent's exposed children in order, with no wrapping: next from the last
      // or previous from the first gives S_FALSE and an empty result. The root has no parent here
      // and so no siblings.
      if (Element* parent = AccessibleParentOf(e)) {
        std::vector<Element*> siblings = AccessibleChildrenOf(*parent);
        auto at = std::find(siblings.begin(), siblings.end(), &e);
        if (at != siblings.end()) {
          if (direction == NAVDIR_NEXT && at + 1 != siblings.end()) to = *(at + 1);
          if (direction == NAVDIR_PREVIOUS && at != siblings.begin()) to = *(at - 1);
        }
      }
    } else {
      return E_NOTIMPL;  // the spatial directions
    }
    if (!to) return S_FALSE;
    end->vt = VT_DISPATCH;
    return Hand(bridge_->ObjectFor(*to), &end->pdispVal);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
    if (!hit) return E_POINTER;
    VariantInit(hit);
    if (!element_) return RPC_E_DISCONNECTED;
    POINT at{x, y};
    ScreenToClient(bridge_->hwnd(), &at);
    // Screen pixels to the layout's (the window is drawn at its monitor's scale).
    const double scale = bridge_->DeviceScale();
    // Rounded down, not toward zero: at scale 1.5 client x 100 becomes 66, and -1 becomes -1.
    // Truncation would turn that -1 into 0 and move a point outside the window onto its edge.
    at.x = static_cast<LONG>(std::floor(at.x / scale));
    at.y = static_cast<LONG>(std::floor(at.y / scale));
    if (!element_->rect().Contains(at.x, at.y)) return S_FALSE;
    // The deepest shown exposed descendant under the point, the last drawn first.
    Element* found = element_;
    // Each round goes one level down, into the first match from the back of the list, and the loop
    // ends when no child of `found` holds the point. Siblings passed over are not tried again.
    for (bool deeper = true; deeper;) {
      deeper = false;
      std::vector<Element*> children = AccessibleChildrenOf(*found);
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((AccessibleStatesOf(**it) & kAccessibleShowing) && (*it)->rect().Contains(at.x, at.y)) {
          found = *it;
          deeper = true;
          break;
        }
      }
    }
    if (found == element_) {
      hit->vt = VT_I4;
      hit->lVal = CHILDID_SELF;
      return S_OK;
    }
    hit->vt = VT_DISPATCH;
    return Hand(bridge_->ObjectFor(*found), &hit->pdispVal);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    ElementAccessible* target = Resolve(child);
    if (!target || !target->element_) return element_ ? E_INVALIDARG : RPC_E_DISCONNECTED;
    Element& e = *target->element_;
    // Both bits are required, hence the comparison with `ready`; a plain test of the mask would
    // pass a hidden but enabled element.
    const uint32_t ready = kAccessibleShowing | kAccessibleEnabled;
    if (AccessibleActionOf(e) == AccessibleAction::kNone ||
        (AccessibleStatesOf(e) & ready) != ready)
      return DISP_E_MEMBERNOTFOUND;
    // From the loop, after this call has answered: the click may open a box (a nested loop)
    // or end the window while the client waits for the reply.
    return PostMessageW(bridge_->hwnd(), AccessibleBridgeWin::kActionMessage, WPARAM(target->id_),
                        0)
               ? S_OK
               : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  // Private, so that outside code cannot delete an object that clients still hold; Release does it
  // with the last reference.
  ~ElementAccessible() = default;

  // The client gets a reference of its own. Pointers from ObjectFor and Resolve are borrowed from
  // the bridge, and handing one out without AddRef would let the client's Release take the
  // bridge's reference.
  static HRESULT Hand(ElementAccessible* object, IDispatch** out) {
    *out = object;
    object->AddRef();
    return S_OK;
  }
  static HRESULT String(const std::u16string& text, BSTR* out) {
    // No text is answered with S_FALSE, and *out stays null as Ask set it. The cast below works
    // because wchar_t has 16 bits on Windows, as char16_t has.
    if (text.empty()) return S_FALSE;
    *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // The answer for properties no element has: a null string and S_FALSE, which is not an error.
  static HRESULT Nothing(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_FALSE;
  }
  // The object a child id names: this one, a child by its 1-based index, or any by its
  // negative id (as events name them).
  ElementAccessible* Resolve(const VARIANT& child) {
    // Null stands for a disconnected object, a child that is not a VT_I4 or an id that names
    // nothing; callers turn it into an error code.
    if (!element_ || child.vt != VT_I4) return nullptr;
    if (child.lVal == CHILDID_SELF) return this;
    // An event that named object 7 as -7 comes back here as child -7 and finds id 7, wherever in
    // the tree that element is.
    if (child.lVal < 0) return bridge_->ObjectById(-child.lVal);
    // Asked anew for each call, so an index counts in the children as they are now and may name
    // another element after a change. Index 1 is the vector's element 0.
    std::vector<Element*> children = AccessibleChildrenOf(*element_);
    if (size_t(child.lVal) > children.size()) return nullptr;
    return bridge_->ObjectFor(*children[size_t(child.lVal) - 1]);
  }
  // A property of the object `child` names, by `get` on it.
  template <typename Out, typename Get>
  HRESULT Ask(const VARIANT& child, Out* out, Get get) {
    // The result is emptied before anything can fail, so a client never reads or frees an
    // undefined value after an error. `get` then runs on the resolved object, which may be a child
    // and not this one.
    if (!out) return E_POINTER;
    if constexpr (std::is_same_v<Out, VARIANT>)
      VariantInit(out);
    else
      *out = nullptr;
    if (!element_) return RPC_E_DISCONNECTED;
    ElementAccessible* target = Resolve(child);
    if (!target || !target->element_) return E_INVALIDARG;
    return get(*target, out);
  }

  // kNone and values outside the enum leave the switch and get the same role as the window.
  static LONG MsaaRole(AccessibleRole role) {
    switch (role) {
      case AccessibleRole::kWindow:
        return ROLE_SYSTEM_CLIENT;
      case AccessibleRole::kDialog:
        return ROLE_SYSTEM_DIALOG;
      case AccessibleRole::kPushButton:
        return ROLE_SYSTEM_PUSHBUTTON;
      case AccessibleRole::kCheckBox:
        return ROLE_SYSTEM_CHECKBUTTON;
      case AccessibleRole::kLink:
        return ROLE_SYSTEM_LINK;
      case AccessibleRole::kList:
        return ROLE_SYSTEM_LIST;
      case AccessibleRole::kListItem:
        return ROLE_SYSTEM_LISTITEM;
      case AccessibleRole::kProgressBar:
        return ROLE_SYSTEM_PROGRESSBAR;
      case AccessibleRole::kLabel:
        return ROLE_SYSTEM_STATICTEXT;
      case AccessibleRole::kEdit:
        return ROLE_SYSTEM_TEXT;
      case AccessibleRole::kImage:
        return ROLE_SYSTEM_GRAPHIC;
      case AccessibleRole::kNone:
        break;
    }
    return ROLE_SYSTEM_CLIENT;
  }
  // The first two bits are inverted: MSAA marks what is hidden or disabled. Showing, enabled and
  // focusable together give just STATE_SYSTEM_FOCUSABLE, while 0 gives invisible and unavailable.
  static LONG MsaaState(uint32_t states) {
    LONG out = 0;
    if (!(states & kAccessibleShowing)) out |= STATE_SYSTEM_INVISIBLE;
    if (!(states & kAccessibleEnabled)) out |= STATE_SYSTEM_UNAVAILABLE;
    if (states & kAccessibleFocusable) out |= STATE_SYSTEM_FOCUSABLE;
    if (states & kAccessibleFocused) out |= STATE_SYSTEM_FOCUSED;
    if (states & kAccessibleChecked) out |= STATE_SYSTEM_CHECKED;
    if (states & kAccessibleSelectable) out |= STATE_SYSTEM_SELECTABLE;
    if (states & kAccessibleSelected) out |= STATE_SYSTEM_SELECTED;
    if (states & kAccessibleReadOnly) out |= STATE_SYSTEM_READONLY;
    return out;
  }

  // Starts at 1 for the bridge's own reference, which ~AccessibleBridgeWin releases.
  LONG refs_ = 1;
  AccessibleBridgeWin* bridge_;
  Element* element_;
  LONG id_;
};

AccessibleBridgeWin::AccessibleBridgeWin(UiWindow& window, HWND hwnd)
    : window_(window), hwnd_(hwnd) {
  window_.SetAccessibilityObserver(
      [this](Element& element, AccessibleChange change) { OnChange(element, change); });
}

AccessibleBridgeWin::~AccessibleBridgeWin() {
  // The observer captures `this`, so it goes before the objects do. The window must therefore
  // still exist when its bridge is destroyed.
  window_.SetAccessibilityObserver(nullptr);
  for (auto& [element, object] : objects_) {
    // Disconnected before the release, because a client's reference may keep the object alive
    // after it.
    object->Disconnect();
    object->Release();
  }
}

bool AccessibleBridgeWin::OnGetObject(WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // The object id is a 32-bit value, so only the low 32 bits are compared: in a 64-bit process
  // lparam may arrive with or without sign extension. Other ids are left to the caller.
  if (static_cast<LONG>(lparam) != static_cast<LONG>(OBJID_CLIENT)) return false;
  // The object is marshalled through COM: the window's thread joins an apartment if it has
  // none; it stays in it (S_FALSE or RPC_E_CHANGED_MODE: it had one already).
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // From now on OnChange sends events; until a client has asked, it returns at once.
  asked_ = true;
  *result = LresultFromObject(__uuidof(IAccessible), wparam, ObjectFor(window_.root()));
  return true;
}

void AccessibleBridgeWin::RunAction(LONG id) {
  // The request was posted, so the object is looked up again by its id, and an id that is unknown
  // by now does nothing.
  ElementAccessible* object = ObjectById(id);
  if (object && object->element()) DoAccessibleAction(*object->element());  // may end the window
}

// Client pixels per layout unit, taken from the widths: a client area 1200 wide for a layout of
// 800 gives 1.5. It serves for both axes, and falls back to 1 when there is no client size or
// layout width.
double AccessibleBridgeWin::DeviceScale() const {
  RECT client;
  if (!GetClientRect(hwnd_, &client) || window_.size().width <= 0) return 1.0;
  return static_cast<double>(client.right - client.left) / window_.size().width;
}

// Returns the same object for an element each time, so clients can compare them and ids stay
// stable. The new object's initial reference stays with the bridge. told_states starts from the
// present states, so later changes are measured from here.
ElementAccessible* AccessibleBridgeWin::ObjectFor(Element& element) {
  if (auto it = objects_.find(&element); it != objects_.end()) return it->second;
  auto* object = new ElementAccessible(this, &element, next_id_++);
  object->told_states = AccessibleStatesOf(element);
  objects_.emplace(&element, object);
  by_id_.emplace(object->id(), object);
  return object;
}

ElementAccessible* AccessibleBridgeWin::ObjectById(LONG id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

void AccessibleBridgeWin::OnChange(Element& changed, AccessibleChange change) {
  // No client has asked for the window: nobody to tell (the usual case, on every hover).
  if (!asked_) return;
  // The change is reported for the exposed node that stands for the element; an element with none
  // is passed over.
  Element* node = AccessibleNodeOf(changed);
  if (!node) return;
  // OBJID_CLIENT already names the root's object, so the root is CHILDID_SELF. Any other node is
  // named by its negated id, which cannot be mistaken for a 1-based index.
  const LONG child = node == &window_.root() ? CHILDID_SELF : -ObjectFor(*node)->id();
  switch (change) {
    case AccessibleChange::kState: {
      ElementAccessible* object = ObjectFor(*node);
      const uint32_t now = AccessibleStatesOf(*node);
      // The bits that differ from what clients were last told. If only the focus bit was gained, a
      // focus event goes out and no state event; if only that bit was lost, neither does, since
      // the newly focused element reports for itself.
      const uint32_t changed = now ^ object->told_states;
      object->told_states = now;
      if (changed & ~kAccessibleFocused)
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd_, OBJID_CLIENT, child);
      if ((changed & now) & kAccessibleFocused)
        NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd_, OBJID_CLIENT, child);
      break;
    }
    case AccessibleChange::kName:
      NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd_, OBJID_CLIENT, child);
      break;
    case AccessibleChange::kValue:
      NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd_, OBJID_CLIENT, child);
      break;
    case AccessibleChange::kChildren:
      NotifyWinEvent(EVENT_OBJECT_REORDER, hwnd_, OBJID_CLIENT, child);
      break;
  }
}

}  // namespace kivelo::toolkit
