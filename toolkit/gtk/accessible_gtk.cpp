/*
 * Presents a window's element tree to screen readers through ATK, with one AtkObject per element,
 * made when first needed. The bridge hangs on the GtkWidget and keeps the objects in a map; the
 * widget's own accessible stands for the root, and the elements below it get
 * KiveloElementAccessible objects. Reader calls come in through the interface tables and are
 * answered from the live element. Changes go the other way: the window's observer calls OnChange,
 * which compares the element with what was last announced and signals the difference. When the
 * bridge is destroyed, the objects lose their element and answer as defunct, because readers may
 * still hold references to them.
 */
#include "toolkit/gtk/accessible_gtk.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "toolkit/accessible.h"
#include "toolkit/element.h"
#include "toolkit/list_view.h"

namespace kivelo::toolkit {
namespace {

// Key of the widget data that holds a plain, unowned AccessibleBridge pointer. The constructor
// sets it and the destructor clears it, so a lookup after that gives null.
constexpr char kBridgeKey[] = "kivelo-accessible-bridge";

// What an element's ATK object holds: the element until it goes defunct, and what it last
// told readers (states, a list's rows), to announce only changes.
struct ElementObject {
  // Null before ObjectFor fills it in and again after the bridge is destroyed; it is set and
  // cleared together with element.
  AccessibleBridge* bridge = nullptr;
  Element* element = nullptr;
  std::string name;  // the last name handed out: ATK's get_name returns a borrowed string
  // The baseline AnnounceStates compares with. Queries from readers leave it alone, so asking for
  // the states never swallows a later announcement.
  uint32_t states = 0;
  // Filled for list views only. The order matters, since positions in it become the indexes of the
  // remove signals.
  std::vector<Element*> rows;
};

// The instance and class structures of the GObject types below.
struct KiveloHostWindow {
  // GObject needs the parent's structure as the first member of each of these structures, because
  // one pointer is cast to every type in the hierarchy.
  GtkWindow parent;
};
struct KiveloHostWindowClass {
  GtkWindowClass parent_class;
};
struct KiveloWindowAccessible {
  GtkWindowAccessible parent;
};
struct KiveloWindowAccessibleClass {
  GtkWindowAccessibleClass parent_class;
};
// An element's object; its kinds with an interface more (an action on what can be pressed, a
// text on labels and fields, a value on progress bars) share it.
struct KiveloElementAccessible {
  AtkObject parent;
  // Owned: allocated when the instance is initialised and deleted in ElementFinalize.
  ElementObject* impl;
};
struct KiveloElementAccessibleClass {
  AtkObjectClass parent_class;
};

// The cast is unchecked, so the object must be a KiveloElementAccessible or one of its subtypes.
// Interface pointers such as AtkAction* work too, since a GObject interface pointer is the
// instance pointer itself.
ElementObject* ImplOf(gpointer object) {
  return reinterpret_cast<KiveloElementAccessible*>(object)->impl;
}
// Null once the object is defunct, so callers test the result before using it.
Element* ElementOf(gpointer object) { return ImplOf(object)->element; }

AtkRole ToAtkRole(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kWindow:
      return ATK_ROLE_FRAME;
    case AccessibleRole::kDialog:
      return ATK_ROLE_DIALOG;
    case AccessibleRole::kPushButton:
      return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::kCheckBox:
      return ATK_ROLE_CHECK_BOX;
    case AccessibleRole::kLink:
      return ATK_ROLE_LINK;
    case AccessibleRole::kList:
      return ATK_ROLE_LIST;
    case AccessibleRole::kListItem:
      return ATK_ROLE_LIST_ITEM;
    case AccessibleRole::kProgressBar:
      return ATK_ROLE_PROGRESS_BAR;
    case AccessibleRole::kLabel:
      return ATK_ROLE_LABEL;
    case AccessibleRole::kEdit:
      return ATK_ROLE_ENTRY;
    case AccessibleRole::kImage:
      return ATK_ROLE_IMAGE;
    // Left to the return after the switch, which also catches a value outside the enumeration.
    case AccessibleRole::kNone:
      break;
  }
  return ATK_ROLE_UNKNOWN;
}

// Our state bits and the ATK states each stands for.
struct StateMapping {
  uint32_t bit;
  AtkStateType first;
  AtkStateType second;  // ATK_STATE_INVALID: none
};
// Read by both the state query and the announcements, so the two agree. One bit may stand for two
// ATK states: an element that loses kAccessibleEnabled is announced as losing both ENABLED and
// SENSITIVE.
constexpr StateMapping kStateMappings[] = {
    {kAccessibleShowing, ATK_STATE_VISIBLE, ATK_STATE_SHOWING},
    {kAccessibleEnabled, ATK_STATE_ENABLED, ATK_STATE_SENSITIVE},
    {kAccessibleFocusable, ATK_STATE_FOCUSABLE, ATK_STATE_INVALID},
    {kAccessibleFocused, ATK_STATE_FOCUSED, ATK_STATE_INVALID},
    {kAccessibleCheckable, ATK_STATE_CHECKABLE, ATK_STATE_INVALID},
    {kAccessibleChecked, ATK_STATE_CHECKED, ATK_STATE_INVALID},
    {kAccessibleSelectable, ATK_STATE_SELECTABLE, ATK_STATE_INVALID},
    {kAccessibleSelected, ATK_STATE_SELECTED, ATK_STATE_INVALID},
    {kAccessibleReadOnly, ATK_STATE_READ_ONLY, ATK_STATE_INVALID},
};

// Shared by the window's and the elements' ref_child. The index counts in AccessibleChildrenOf,
// the list the child counts use as well; with 3 children, 0 to 2 give an object, while -1 and 3
// give null.
AtkObject* RefChildOf(AccessibleBridge* bridge, const Element& parent, gint index) {
  if (!bridge || index < 0) return nullptr;
  std::vector<Element*> children = AccessibleChildrenOf(parent);
  if (size_t(index) >= children.size()) return nullptr;
  // ATK's ref_child hands its caller a reference, while ObjectFor returns a borrowed pointer, so
  // one is added here. Without it the reader's unref would release the reference the bridge holds.
  return ATK_OBJECT(g_object_ref(bridge->ObjectFor(*children[size_t(index)])));
}

// --- The window's accessible ------------------------------------------------------------------

AccessibleBridge* BridgeOfWindowAccessible(AtkObject* object) {
  // GTK returns null here once the accessible has outlived its widget. The callers also handle a
  // widget with no bridge attached.
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  return widget ? AccessibleBridge::Of(widget) : nullptr;
}

gint WindowGetNChildren(AtkObject* object) {
  AccessibleBridge* bridge = BridgeOfWindowAccessible(object);
  return bridge ? gint(AccessibleChildrenOf(bridge->window().root()).size()) : 0;
}

AtkObject* WindowRefChild(AtkObject* object, gint index) {
  AccessibleBridge* bridge = BridgeOfWindowAccessible(object);
  return bridge ? RefChildOf(bridge, bridge->window().root(), index) : nullptr;
}

const gchar* WindowGetName(AtkObject* object) {
  AccessibleBridge* bridge = BridgeOfWindowAccessible(object);
  if (!bridge) return nullptr;
  // The returned string is borrowed and has to outlive this call, so it is stored as data on the
  // accessible and freed with it. The next call overwrites it.
  auto* name = static_cast<std::string*>(g_object_get_data(G_OBJECT(object), "kivelo-name"));
  if (!name) {
    name = new std::string;
    g_object_set_data_full(G_OBJECT(object), "kivelo-name", name,
                           [](gpointer p) { delete static_cast<std::string*>(p); });
  }
  *name = platform::ToUtf8(AccessibleNameOf(bridge->window().root()));
  return name->c_str();
}

AtkRole WindowGetRole(AtkObject* object) {
  AccessibleBridge* bridge = BridgeOfWindowAccessible(object);
  return bridge ? ToAtkRole(AccessibleRoleOf(bridge->window().root())) : ATK_ROLE_FRAME;
}

// --- An element's object ------------------------------------------------------------------

const gchar* ElementGetName(AtkObject* object) {
  ElementObject* impl = ImplOf(object);
  if (!impl->element) return nullptr;
  impl->name = platform::ToUtf8(AccessibleNameOf(*impl->element));
  return impl->name.c_str();
}

gint ElementGetNChildren(AtkObject* object) {
  Element* element = ElementOf(object);
  return element ? gint(AccessibleChildrenOf(*element).size()) : 0;
}

AtkObject* ElementRefChild(AtkObject* object, gint index) {
  ElementObject* impl = ImplOf(object);
  return impl->element ? RefChildOf(impl->bridge, *impl->element, index) : nullptr;
}

// Searches the same list that ref_child indexes, so the result can be passed back to the parent to
// get this element. It is -1 for a defunct object, for an element without an accessible parent and
// for one its parent does not list.
gint ElementGetIndexInParent(AtkObject* object) {
  Element* element = ElementOf(object);
  Element* parent = element ? AccessibleParentOf(*element) : nullptr;
  if (!parent) return -1;
  std::vector<Element*> siblings = AccessibleChildrenOf(*parent);
  auto at = std::find(siblings.begin(), siblings.end(), element);
  return at == siblings.end() ? -1 : gint(at - siblings.begin());
}

// The caller owns the returned set. A defunct object reports DEFUNCT and nothing else; otherwise
// the states are computed afresh from the element.
AtkStateSet* ElementRefStateSet(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  Element* element = ElementOf(object);
  if (!element) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  const uint32_t states = AccessibleStatesOf(*element);
  for (const StateMapping& m : kStateMappings) {
    if (!(states & m.bit)) continue;
    atk_state_set_add_state(set, m.first);
    if (m.second != ATK_STATE_INVALID) atk_state_set_add_state(set, m.second);
  }
  return set;
}

void ElementGetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                       AtkCoordType coords) {
  *x = *y = *width = *height = 0;
  // The outputs are zeroed first, so a defunct object reports an empty rectangle instead of
  // leaving them unset.
  ElementObject* impl = ImplOf(component);
  if (!impl->element) return;
  // Element rectangles are relative to the window, so window coordinates need no change. With left
  // 10, a window origin at 300 gives 310 on screen, and a parent at left 4 gives 6 relative to
  // that parent.
  const Rect& rect = impl->element->rect();
  *x = rect.left;
  *y = rect.top;
  *width = rect.width();
  *height = rect.height();
  if (coords == ATK_XY_SCREEN) {
    GdkWindow* window = gtk_widget_get_window(impl->bridge->widget());
    gint origin_x = 0, origin_y = 0;
    // Before the widget is realised there is no GdkWindow, and the offset stays zero.
    if (window) gdk_window_get_origin(window, &origin_x, &origin_y);
    *x += origin_x;
    *y += origin_y;
  } else if (coords == ATK_XY_PARENT) {
    // The accessible parent can differ from the direct parent in the element tree, and it is the
    // one the reader knows.
    if (Element* parent = AccessibleParentOf(*impl->element)) {
      *x -= parent->rect().left;
      *y -= parent->rect().top;
    }
  }
}

// Refuses unless the element takes the focus, is enabled and is shown with all its ancestors; the
// window then moves the focus, so its usual focus handling runs.
gboolean ElementGrabFocus(AtkComponent* component) {
  Element* element = ElementOf(component);
  if (!element || !element->AcceptsFocus() || !element->enabled() || !element->IsVisibleInTree())
    return FALSE;
  element->window()->SetFocus(element);
  return TRUE;
}

void ComponentInit(AtkComponentIface* iface) {
  iface->get_extents = ElementGetExtents;
  iface->grab_focus = ElementGrabFocus;
}

// The idle source keeps this object alive but not the element, so the element is looked up again
// when the source runs. G_SOURCE_REMOVE makes it run once per request.
gboolean RunAction(gpointer object) {
  if (Element* element = ElementOf(object)) DoAccessibleAction(*element);
  return G_SOURCE_REMOVE;
}

gboolean ActionDo(AtkAction* action, gint index) {
  Element* element = ElementOf(action);
  if (!element || index != 0) return FALSE;
  const uint32_t ready = kAccessibleShowing | kAccessibleEnabled;
  // Both bits must be set: a shown but disabled element has just one of them, so the comparison
  // with the full mask fails and the action is refused.
  if ((AccessibleStatesOf(*element) & ready) != ready) return FALSE;
  // Later, from the loop: the click may run a box's nested loop or end the window, and the
  // reader waits for this call's answer.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, RunAction, g_object_ref(action), g_object_unref);
  return TRUE;
}

// There is at most one action, which is why the other action calls accept index 0 alone.
gint ActionGetNActions(AtkAction* action) {
  Element* element = ElementOf(action);
  return element && AccessibleActionOf(*element) != AccessibleAction::kNone ? 1 : 0;
}

const gchar* ActionGetName(AtkAction* action, gint index) {
  Element* element = ElementOf(action);
  if (!element || index != 0) return nullptr;
  // The names are literals: their data ends with a NUL.
  std::string_view name = AccessibleActionName(AccessibleActionOf(*element));
  return name.empty() ? nullptr : name.data();
}

const gchar* ActionGetDescription(AtkAction*, gint) { return nullptr; }

void ActionInit(AtkActionIface* iface) {
  iface->do_action = ActionDo;
  iface->get_n_actions = ActionGetNActions;
  iface->get_name = ActionGetName;
  iface->get_localized_name = ActionGetName;
  iface->get_description = ActionGetDescription;
}

// A defunct object gives an empty string, so the text calls below need no check of their own.
std::string TextOf(gpointer object) {
  Element* element = ElementOf(object);
  return element ? platform::ToUtf8(AccessibleTextOf(*element)) : std::string();
}

// Offsets count characters, not bytes, and a negative end means the end of the text. For 5
// characters, 2 and -1 give characters 2 to 4, while 7 and 3 both clamp to 5 and give an empty
// string. The start is clamped first because it is the lower bound for the end. The caller frees
// the result.
gchar* TextGetText(AtkText* text, gint start, gint end) {
  const std::string all = TextOf(text);
  const glong length = g_utf8_strlen(all.c_str(), -1);
  start = std::clamp<gint>(start, 0, gint(length));
  end = end < 0 ? gint(length) : std::clamp<gint>(end, start, gint(length));
  return g_utf8_substring(all.c_str(), start, end);
}

gint TextGetCharacterCount(AtkText* text) { return gint(g_utf8_strlen(TextOf(text).c_str(), -1)); }

gunichar TextGetCharacterAtOffset(AtkText* text, gint offset) {
  const std::string all = TextOf(text);
  if (offset < 0 || offset >= g_utf8_strlen(all.c_str(), -1)) return 0;
  // The offset is turned into a byte position first, since a UTF-8 character may take several
  // bytes.
  return g_utf8_get_char(g_utf8_offset_to_pointer(all.c_str(), offset));
}

gint TextGetCaretOffset(AtkText*) { return 0; }

void TextInit(AtkTextIface* iface) {
  iface->get_text = TextGetText;
  iface->get_character_count = TextGetCharacterCount;
  iface->get_character_at_offset = TextGetCharacterAtOffset;
  iface->get_caret_offset = TextGetCaretOffset;
}

std::optional<AccessibleValue> ValueOf(gpointer object) {
  Element* element = ElementOf(object);
  return element ? AccessibleValueOf(*element) : std::nullopt;
}

// get_current_value, get_minimum_value and get_maximum_value: one field each (0 without a
// value).
template <int AccessibleValue::*kField>
void ValueGet(AtkValue* object, GValue* value) {
  auto v = ValueOf(object);
  // The GValue must hold no type yet when it is initialised. It is set up even without a value, so
  // the caller can read a double in either case.
  g_value_init(value, G_TYPE_DOUBLE);
  g_value_set_double(value, v ? (*v).*kField : 0);
}

void ValueGetValueAndText(AtkValue* object, gdouble* value, gchar** text) {
  auto v = ValueOf(object);
  *value = v ? v->value : 0;
  // There is no text form of the value; null says so, and the caller may pass no place for it.
  if (text) *text = nullptr;
}

// The caller frees the range. Null means the element has no value or is defunct.
AtkRange* ValueGetRange(AtkValue* object) {
  auto v = ValueOf(object);
  return v ? atk_range_new(v->min, v->max, nullptr) : nullptr;
}

void ValueInit(AtkValueIface* iface) {
  iface->get_current_value = ValueGet<&AccessibleValue::value>;
  iface->get_minimum_value = ValueGet<&AccessibleValue::min>;
  iface->get_maximum_value = ValueGet<&AccessibleValue::max>;
  iface->get_value_and_text = ValueGetValueAndText;
  iface->get_range = ValueGetRange;
}

// The GObject types, registered on first use.
GType RegisterType(GType parent, const char* name, guint class_size, GClassInitFunc class_init,
                   guint instance_size, GInstanceInitFunc instance_init) {
  // GLib keeps the name without copying it, so it must be a literal or otherwise last for the
  // whole process. A type name can be registered once only, which is why each caller keeps its
  // result in a static.
  return g_type_register_static_simple(parent, g_intern_static_string(name), class_size, class_init,
                                       instance_size, instance_init, GTypeFlags(0));
}

// Called right after the type is registered, before any object of it exists, so its class is built
// with the interface in place.
void AddInterface(GType type, GType iface, GInterfaceInitFunc init) {
  const GInterfaceInfo info{init, nullptr, nullptr};
  g_type_add_interface_static(type, iface, &info);
}

GType WindowAccessibleType() {
  static const GType type = RegisterType(
      GTK_TYPE_WINDOW_ACCESSIBLE, "KiveloWindowAccessible", sizeof(KiveloWindowAccessibleClass),
      [](gpointer klass, gpointer) {
        // Slots not set here keep what GTK's window accessible does, such as its states and its
        // extents.
        AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
        atk->get_n_children = WindowGetNChildren;
        atk->ref_child = WindowRefChild;
        atk->get_name = WindowGetName;
        atk->get_role = WindowGetRole;
      },
      sizeof(KiveloWindowAccessible), nullptr);
  return type;
}

GType HostWindowType() {
  static const GType type = RegisterType(
      GTK_TYPE_WINDOW, "KiveloHostWindow", sizeof(KiveloHostWindowClass),
      [](gpointer klass, gpointer) {
        // From here on gtk_widget_get_accessible makes a KiveloWindowAccessible for these windows.
        // It is set on the class, so it must be in place before the first accessible is created.
        gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), WindowAccessibleType());
      },
      sizeof(KiveloHostWindow), nullptr);
  return type;
}

// The class of AtkObject, for chaining up in ElementFinalize. It is set once, as the subtypes
// register no class initialiser of their own.
GObjectClass* element_parent_class = nullptr;

void ElementFinalize(GObject* object) {
  // Our data goes first: the parent's finalize ends by freeing the instance that holds the
  // pointer.
  delete ImplOf(object);
  element_parent_class->finalize(object);
}

GType ElementAccessibleType() {
  static const GType type = [] {
    GType t = RegisterType(
        ATK_TYPE_OBJECT, "KiveloElementAccessible", sizeof(KiveloElementAccessibleClass),
        [](gpointer klass, gpointer) {
          element_parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
          G_OBJECT_CLASS(klass)->finalize = ElementFinalize;
          AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
          atk->get_name = ElementGetName;
          atk->get_n_children = ElementGetNChildren;
          atk->ref_child = ElementRefChild;
          atk->get_index_in_parent = ElementGetIndexInParent;
          atk->ref_state_set = ElementRefStateSet;
        },
        sizeof(KiveloElementAccessible),
        [](GTypeInstance* instance, gpointer) {
          // Runs for subtypes too, since GObject calls the initialisers of the base types first.
          // The impl is therefore present as soon as g_object_new returns, though its element is
          // still null until ObjectFor sets it.
          reinterpret_cast<KiveloElementAccessible*>(instance)->impl = new ElementObject;
        });
    AddInterface(t, ATK_TYPE_COMPONENT, [](gpointer iface, gpointer) {
      ComponentInit(static_cast<AtkComponentIface*>(iface));
    });
    return t;
  }();
  return type;
}

// A kind of element object with one interface more, registered once per kind.
template <typename Iface, void (*Init)(Iface*)>
GType ElementSubtype(const char* name, GType iface) {
  // Each pair of template arguments has its own static, so the name and interface count on the
  // first call only. The subtype gives no initialisers: it inherits the base's functions, its
  // component interface and its impl.
  static const GType type = [&] {
    GType t = RegisterType(ElementAccessibleType(), name, sizeof(KiveloElementAccessibleClass),
                           nullptr, sizeof(KiveloElementAccessible), nullptr);
    AddInterface(t, iface, [](gpointer vtable, gpointer) { Init(static_cast<Iface*>(vtable)); });
    return t;
  }();
  return type;
}

// The first match wins, so an element with both an action and a value gets the action interface
// alone. The choice is made once, when the object is created, because a GObject keeps its type.
GType ObjectTypeFor(const Element& element) {
  if (AccessibleActionOf(element) != AccessibleAction::kNone)
    return ElementSubtype<AtkActionIface, ActionInit>("KiveloActionAccessible", ATK_TYPE_ACTION);
  if (AccessibleValueOf(element))
    return ElementSubtype<AtkValueIface, ValueInit>("KiveloValueAccessible", ATK_TYPE_VALUE);
  const AccessibleRole role = AccessibleRoleOf(element);
  if (role == AccessibleRole::kLabel || role == AccessibleRole::kEdit)
    return ElementSubtype<AtkTextIface, TextInit>("KiveloTextAccessible", ATK_TYPE_TEXT);
  return ElementAccessibleType();
}

// Tells readers of each state that changed since they were last told.
void AnnounceStates(AtkObject* object) {
  ElementObject* impl = ImplOf(object);
  if (!impl->element) return;
  const uint32_t now = AccessibleStatesOf(*impl->element);
  // The exclusive or leaves the bits that differ. If showing and enabled were last told and only
  // showing holds now, just the enabled bit is left and goes out as off.
  const uint32_t changed = now ^ impl->states;
  // Stored before the signals go out, so a nested call made by a signal handler does not announce
  // the same change again.
  impl->states = now;
  for (const StateMapping& m : kStateMappings) {
    if (!(changed & m.bit)) continue;
    const gboolean on = (now & m.bit) != 0;
    atk_object_notify_state_change(object, m.first, on);
    if (m.second != ATK_STATE_INVALID) atk_object_notify_state_change(object, m.second, on);
  }
}

}  // namespace

GtkWidget* NewAccessibleHostWindow() {
  // The window type can be given only at construction, so it is passed here. The accessible type
  // comes from the class, which is why the host window must be made through this function.
  return GTK_WIDGET(g_object_new(HostWindowType(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
}

// The window and the widget are borrowed and must both outlive the bridge, since the destructor
// still uses them.
AccessibleBridge::AccessibleBridge(UiWindow& window, GtkWidget* widget)
    : window_(window), widget_(widget) {
  g_object_set_data(G_OBJECT(widget_), kBridgeKey, this);
  window_.SetAccessibilityObserver(
      [this](Element& element, AccessibleChange change) { OnChange(element, change); });
}

AccessibleBridge::~AccessibleBridge() {
  // The observer and the widget's pointer go first, so that no change and no lookup reaches the
  // bridge while its objects are being detached.
  window_.SetAccessibilityObserver(nullptr);
  g_object_set_data(G_OBJECT(widget_), kBridgeKey, nullptr);
  for (auto& [element, object] : objects_) {
    ElementObject* impl = ImplOf(object);
    // Cleared before the defunct signal, as a reader may query the object from within its handler.
    // The unref gives up the bridge's own reference; a reader that holds another keeps a valid
    // object with no element behind it.
    impl->element = nullptr;
    impl->bridge = nullptr;
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(object);
  }
}

AccessibleBridge* AccessibleBridge::Of(GtkWidget* widget) {
  return static_cast<AccessibleBridge*>(g_object_get_data(G_OBJECT(widget), kBridgeKey));
}

// Returns a borrowed pointer: the map keeps the reference from g_object_new until the bridge is
// destroyed. An element gets the same object on each call, so readers can recognise it.
AtkObject* AccessibleBridge::ObjectFor(Element& element) {
  Element* parent = AccessibleParentOf(element);
  // Without an accessible parent the element is taken for the root, which has no entry in objects_
  // and is represented by the widget's accessible.
  if (!parent) return gtk_widget_get_accessible(widget_);
  if (auto it = objects_.find(&element); it != objects_.end()) return it->second;
  AtkObject* object = ATK_OBJECT(g_object_new(ObjectTypeFor(element), nullptr));
  ElementObject* impl = ImplOf(object);
  impl->bridge = this;
  impl->element = &element;
  // The current states and rows become the baseline, so a new object starts with nothing to
  // announce.
  impl->states = AccessibleStatesOf(element);
  if (dynamic_cast<ListView*>(&element)) impl->rows = AccessibleChildrenOf(element);
  objects_.emplace(&element, object);
  atk_object_set_role(object, ToAtkRole(AccessibleRoleOf(element)));
  // Climbs recursively until the root ends it: for a row in a list directly under the root, it
  // makes the row's object, then the list's, and then reaches the window's accessible.
  atk_object_set_parent(object, ObjectFor(*parent));
  return object;
}

void AccessibleBridge::OnChange(Element& changed, AccessibleChange change) {
  // No reader has asked for anything: nobody to tell (the usual case, on every hover).
  if (objects_.empty()) return;
  // The change may be reported on another element than the one readers know, or on one with no
  // such node, in which case nothing is told.
  Element* node = AccessibleNodeOf(changed);
  if (!node) return;
  Element& element = *node;
  auto it = objects_.find(&element);
  AtkObject* object = it == objects_.end() ? nullptr : it->second;
  // No reader has asked for this element yet; the focus coming to it is still told.
  if (!object) {
    if (change != AccessibleChange::kState || !element.focused()) return;
    object = ObjectFor(element);
    // ObjectFor has just recorded the element as focused, which would leave no difference to
    // announce. Clearing the bit makes AnnounceStates below report the focus and nothing else.
    ImplOf(object)->states &= ~kAccessibleFocused;
  }
  switch (change) {
    case AccessibleChange::kState:
      AnnounceStates(object);
      // A list's rows take their focus from the list's.
      if (auto* list = dynamic_cast<ListView*>(&element)) {
        for (ItemPanel* row : list->VisibleRows()) {
          if (auto found = objects_.find(row); found != objects_.end())
            AnnounceStates(found->second);
        }
      }
      break;
    case AccessibleChange::kName:
      g_object_notify(G_OBJECT(object), "accessible-name");
      break;
    case AccessibleChange::kValue:
      // An element that has no value by now sends neither signal.
      if (auto value = AccessibleValueOf(element)) {
        g_object_notify(G_OBJECT(object), "accessible-value");
        // The arguments are variadic, so the integer must be cast to double explicitly to match
        // the type the signal reads.
        g_signal_emit_by_name(object, "value-changed", double(value->value), nullptr);
      }
      break;
    case AccessibleChange::kChildren: {
      ElementObject* impl = ImplOf(object);
      std::vector<Element*> rows = AccessibleChildrenOf(element);
      // Removals run from the last index down, so the indexes still to be sent stay valid. From A,
      // B, C to B, D this sends remove 2 and remove 0, which leaves B.
      for (size_t i = impl->rows.size(); i-- > 0;) {
        if (std::find(rows.begin(), rows.end(), impl->rows[i]) == rows.end())
          g_signal_emit_by_name(object, "children-changed::remove", guint(i),
                                ObjectFor(*impl->rows[i]));
      }
      // Additions run upwards with indexes in the new list, after the removals: in the same
      // example D is added at 1, and the reader ends with B, D. Rows found in both lists send
      // nothing.
      for (size_t i = 0; i < rows.size(); ++i) {
        if (std::find(impl->rows.begin(), impl->rows.end(), rows[i]) == impl->rows.end())
          g_signal_emit_by_name(object, "children-changed::add", guint(i), ObjectFor(*rows[i]));
      }
      // Replaced after both loops, as each of them compares with the old rows.
      impl->rows = std::move(rows);
      break;
    }
  }
}

}  // namespace kivelo::toolkit
