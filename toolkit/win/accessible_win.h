// The Windows host's side of accessibility: the window's elements as Active Accessibility
// objects (IAccessible), so screen readers see the tree toolkit/accessible.h describes. The
// window answers WM_GETOBJECT for its client area with the root's object; every exposed element
// is an object of its own (children by IDispatch), made the first time a client asks for it and
// kept for the window's life, then disconnected (a client may hold it longer). Events go out by
// NotifyWinEvent with the object's negative id as child id, which the root resolves. Until a
// client has asked for the window no object is made.
//
// Active Accessibility rather than UI Automation providers: Wine implements its client side
// (AccessibleObjectFromWindow, oleacc's marshalling), which the tests drive; readers on Windows
// reach it through UI Automation's own MSAA bridge as well.
//
// Bound to the window's thread.
#pragma once

#include <windows.h>

#include <unordered_map>

#include "toolkit/ui_window.h"

namespace kivelo::toolkit {

class ElementAccessible;

class AccessibleBridgeWin {
 public:
  // Posted to the window to run an object's action from the loop (wparam: the object's id).
  static constexpr UINT kActionMessage = WM_APP + 2;

  AccessibleBridgeWin(UiWindow& window, HWND hwnd);
  // Every object made is disconnected.
  ~AccessibleBridgeWin();
  AccessibleBridgeWin(const AccessibleBridgeWin&) = delete;
  AccessibleBridgeWin& operator=(const AccessibleBridgeWin&) = delete;

  // WM_GETOBJECT: the root's object for OBJID_CLIENT (LresultFromObject); false for anything else,
  // which goes to DefWindowProc.
  bool OnGetObject(WPARAM wparam, LPARAM lparam, LRESULT* result);
  // kActionMessage: does the action of the object `id`, if it is still there.
  void RunAction(LONG id);

  UiWindow& window() const { return window_; }
  HWND hwnd() const { return hwnd_; }
  // Device pixels per layout pixel: the client area is the layout's size at its monitor's scale.
  double DeviceScale() const;
  // The element's object (borrowed: the bridge keeps a reference).
  ElementAccessible* ObjectFor(Element& element);
  ElementAccessible* ObjectById(LONG id) const;

 private:
  void OnChange(Element& element, AccessibleChange change);

  UiWindow& window_;
  HWND hwnd_;
  bool asked_ = false;  // a client has asked for the window
  std::unordered_map<Element*, ElementAccessible*> objects_;
  std::unordered_map<LONG, ElementAccessible*> by_id_;
  LONG next_id_ = 1;
};

}  // namespace kivelo::toolkit
