#include "toolkit/accessible.h"

#include "platform/utf.h"
#include "toolkit/controls.h"
#include "toolkit/element.h"
#include "toolkit/list_view.h"
#include "toolkit/ui_window.h"

namespace kivelo::toolkit {
namespace {

const ItemPanel* RowOf(const Element& element) {
  for (const Element* e = element.parent(); e; e = e->parent()) {
    if (const auto* row = dynamic_cast<const ItemPanel*>(e)) return row;
  }
  return nullptr;
}

// The texts of a row, in tree order, for its name.
void CollectTexts(const Element& element, std::u16string* out) {
  for (const auto& child : element.children()) {
    if (dynamic_cast<const Text*>(child.get()) && !child->text().empty()) {
      if (!out->empty()) out->push_back(u' ');
      out->append(child->text());
    }
    CollectTexts(*child, out);
  }
}

void CollectExposed(const Element& element, std::vector<Element*>* out) {
  for (const auto& child : element.children()) {
    if (AccessibleRoleOf(*child) != AccessibleRole::kNone)
      out->push_back(child.get());
    else
      CollectExposed(*child, out);
  }
}

const CheckBox* BoxOf(const Element& element) {
  for (const auto& child : element.children()) {
    if (const auto* box = dynamic_cast<const CheckBox*>(child.get())) return box;
    if (const CheckBox* box = BoxOf(*child)) return box;
  }
  return nullptr;
}

bool IsRowFocused(const ItemPanel& row) {
  const ListView* list = row.list();
  return list && list->focused() && list->focused_row() == row.position() && row.position() >= 0;
}

}  // namespace

AccessibleRole AccessibleRoleOf(const Element& element) {
  if (!element.parent()) {
    const UiWindow* window = element.window();
    return window && !window->attributes().app_window ? AccessibleRole::kDialog
                                                      : AccessibleRole::kWindow;
  }
  if (dynamic_cast<const Button*>(&element)) return AccessibleRole::kPushButton;
  // A row's box is the row's own state (the row takes the clicks): the row stands for it.
  if (dynamic_cast<const CheckBox*>(&element))
    return RowOf(element) ? AccessibleRole::kNone : AccessibleRole::kCheckBox;
  if (dynamic_cast<const Link*>(&element)) return AccessibleRole::kLink;
  if (dynamic_cast<const ListView*>(&element)) return AccessibleRole::kList;
  if (dynamic_cast<const ItemPanel*>(&element)) return AccessibleRole::kListItem;
  if (dynamic_cast<const Progress*>(&element)) return AccessibleRole::kProgressBar;
  if (dynamic_cast<const Text*>(&element)) return AccessibleRole::kLabel;
  if (dynamic_cast<const Edit*>(&element)) return AccessibleRole::kEdit;
  // A picture is decoration unless the layout names it.
  if (dynamic_cast<const Img*>(&element) && !element.accessible_name().empty())
    return AccessibleRole::kImage;
  return AccessibleRole::kNone;
}

std::string_view AccessibleRoleName(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kNone:
      return "none";
    case AccessibleRole::kWindow:
      return "window";
    case AccessibleRole::kDialog:
      return "dialog";
    case AccessibleRole::kPushButton:
      return "push button";
    case AccessibleRole::kCheckBox:
      return "check box";
    case AccessibleRole::kLink:
      return "link";
    case AccessibleRole::kList:
      return "list";
    case AccessibleRole::kListItem:
      return "list item";
    case AccessibleRole::kProgressBar:
      return "progress bar";
    case AccessibleRole::kLabel:
      return "label";
    case AccessibleRole::kEdit:
      return "edit";
    case AccessibleRole::kImage:
      return "image";
  }
  return "none";
}

std::u16string AccessibleNameOf(const Element& element) {
  if (!element.accessible_name().empty()) return element.accessible_name();
  const AccessibleRole role = AccessibleRoleOf(element);
  if (role == AccessibleRole::kWindow || role == AccessibleRole::kDialog) {
    const UiWindow* window = element.window();
    return window ? platform::ToUtf16(window->attributes().title) : std::u16string();
  }
  if (role == AccessibleRole::kListItem) {
    std::u16string name;
    CollectTexts(element, &name);
    return name;
  }
  // An edit's text is its value, not its name.
  if (role != AccessibleRole::kEdit && !element.text().empty()) return element.text();
  if (!element.tooltip().empty()) return element.tooltip();
  if (role != AccessibleRole::kLabel) {
    if (const ItemPanel* row = RowOf(element)) return AccessibleNameOf(*row);
  }
  return {};
}

uint32_t AccessibleStatesOf(const Element& element) {
  uint32_t states = 0;
  if (element.visible() && element.IsVisibleInTree()) states |= kAccessibleShowing;
  if (element.enabled()) states |= kAccessibleEnabled;
  if (element.AcceptsFocus()) states |= kAccessibleFocusable;
  if (element.focused()) states |= kAccessibleFocused;
  if (dynamic_cast<const CheckBox*>(&element)) {
    states |= kAccessibleCheckable;
    if (element.checked()) states |= kAccessibleChecked;
  }
  if (const auto* row = dynamic_cast<const ItemPanel*>(&element)) {
    // Rows take the keys' focus inside their list, not Tab's.
    states |= kAccessibleFocusable | kAccessibleSelectable;
    if (row->checked()) states |= kAccessibleSelected;
    if (const CheckBox* box = BoxOf(*row)) {
      states |= kAccessibleCheckable;
      if (box->checked()) states |= kAccessibleChecked;
    }
    if (IsRowFocused(*row)) states |= kAccessibleFocused;
  }
  if (const auto* edit = dynamic_cast<const Edit*>(&element); edit && edit->read_only())
    states |= kAccessibleReadOnly;
  return states;
}

AccessibleAction AccessibleActionOf(const Element& element) {
  switch (AccessibleRoleOf(element)) {
    case AccessibleRole::kPushButton:
    case AccessibleRole::kLink:
      return AccessibleAction::kPress;
    case AccessibleRole::kListItem:
      // A row with a box: its click ticks the box.
      return BoxOf(element) ? AccessibleAction::kToggle : AccessibleAction::kPress;
    case AccessibleRole::kCheckBox:
      return AccessibleAction::kToggle;
    default:
      return AccessibleAction::kNone;
  }
}

std::string_view AccessibleActionName(AccessibleAction action) {
  switch (action) {
    case AccessibleAction::kPress:
      return "press";
    case AccessibleAction::kToggle:
      return "toggle";
    case AccessibleAction::kNone:
      break;
  }
  return {};
}

bool DoAccessibleAction(Element& element) {
  if (AccessibleActionOf(element) == AccessibleAction::kNone) return false;
  // What the pointer cannot reach, a reader cannot press either.
  if ((AccessibleStatesOf(element) & (kAccessibleShowing | kAccessibleEnabled)) !=
      (kAccessibleShowing | kAccessibleEnabled))
    return false;
  element.OnClick();  // a check box toggles itself first
  return true;
}

std::vector<Element*> AccessibleChildrenOf(const Element& element) {
  std::vector<Element*> children;
  if (const auto* list = dynamic_cast<const ListView*>(&element)) {
    for (ItemPanel* row : list->VisibleRows()) children.push_back(row);
    return children;
  }
  CollectExposed(element, &children);
  return children;
}

Element* AccessibleNodeOf(Element& element) {
  if (AccessibleRoleOf(element) != AccessibleRole::kNone) return &element;
  if (dynamic_cast<const CheckBox*>(&element)) return const_cast<ItemPanel*>(RowOf(element));
  return nullptr;
}

Element* AccessibleParentOf(const Element& element) {
  Element* parent = element.parent();
  while (parent && AccessibleRoleOf(*parent) == AccessibleRole::kNone) parent = parent->parent();
  return parent;
}

std::optional<AccessibleValue> AccessibleValueOf(const Element& element) {
  const auto* progress = dynamic_cast<const Progress*>(&element);
  if (!progress) return std::nullopt;
  return AccessibleValue{progress->min(), progress->max(), progress->value()};
}

std::u16string AccessibleTextOf(const Element& element) {
  const AccessibleRole role = AccessibleRoleOf(element);
  if (role == AccessibleRole::kLabel || role == AccessibleRole::kEdit) return element.text();
  return {};
}

}  // namespace kivelo::toolkit
