// What a window's elements are to a screen reader: the neutral part of accessibility, shared by
// every platform's bridge (ATK on Linux). Each element shown to the user gets a role, a name,
// states and at most one action; the tree a reader walks is the element tree with the pure
// containers (pages, tab controls, the caption, plain panels) and the decorative pictures left
// out, their exposed descendants lifted to the nearest exposed ancestor, and a list's rows
// (the panels in view) as the list's children. The window's root stands for the window itself
// (an application window, or a dialog for a box).
//
// Everything is read from the live tree on each call; nothing is cached here, so a bridge asks
// again when UiWindow's accessibility observer tells it something changed.
//
// Bound to the UI thread, like the tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo::toolkit {

class Element;

enum class AccessibleRole {
  kNone,  // not exposed: a container or a decorative picture
  kWindow,
  kDialog,
  kPushButton,
  kCheckBox,
  kLink,
  kList,
  kListItem,
  kProgressBar,
  kLabel,
  kEdit,
  kImage,  // a picture the layout names (accessibleName)
};

// State bits of an exposed element.
inline constexpr uint32_t kAccessibleShowing = 1;  // shown, its page and parents too
inline constexpr uint32_t kAccessibleEnabled = 2;
inline constexpr uint32_t kAccessibleFocusable = 4;
inline constexpr uint32_t kAccessibleFocused = 8;
inline constexpr uint32_t kAccessibleCheckable = 16;
inline constexpr uint32_t kAccessibleChecked = 32;
inline constexpr uint32_t kAccessibleSelectable = 64;
inline constexpr uint32_t kAccessibleSelected = 128;
inline constexpr uint32_t kAccessibleReadOnly = 256;

enum class AccessibleAction { kNone, kPress, kToggle };

// What changed, as UiWindow's accessibility observer reports it.
enum class AccessibleChange { kState, kName, kValue, kChildren };

AccessibleRole AccessibleRoleOf(const Element& element);
// "window", "push button", ...: for diagnostics and tests.
std::string_view AccessibleRoleName(AccessibleRole role);

// The name read out: the layout's "accessibleName", else the visible text, else the tooltip.
// A list row is named by the texts in it (its box, not exposed itself, gives the row its
// checked state and its toggle); a nameless control inside a row takes the row's name; the
// window is named by its title.
std::u16string AccessibleNameOf(const Element& element);

uint32_t AccessibleStatesOf(const Element& element);

AccessibleAction AccessibleActionOf(const Element& element);
// "press", "toggle"; empty for none.
std::string_view AccessibleActionName(AccessibleAction action);
// Does the element's action as a click would (a toggle for a check box): false, doing
// nothing, when it has none or is hidden or disabled. May destroy the window (a closing
// button): call it from the loop, not from inside another of the window's handlers.
bool DoAccessibleAction(Element& element);

// The exposed children, in tree order (a list's rows in view, top to bottom).
std::vector<Element*> AccessibleChildrenOf(const Element& element);
// The exposed element that shows `element`'s changes: itself, or for a list row's box the row
// (whose checked state it is); null for what is not exposed.
Element* AccessibleNodeOf(Element& element);
// The nearest exposed ancestor (a row's: its list); null for the root.
Element* AccessibleParentOf(const Element& element);

// A progress bar's range and value.
struct AccessibleValue {
  int min = 0;
  int max = 0;
  int value = 0;
};
std::optional<AccessibleValue> AccessibleValueOf(const Element& element);

// The text content of a label or a field (an edit's path, whole even where it is drawn cut);
// empty for other roles.
std::u16string AccessibleTextOf(const Element& element);

}  // namespace kivelo::toolkit
