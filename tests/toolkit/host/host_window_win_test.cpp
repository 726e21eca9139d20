// The Windows host window, run under the desktop: the toolkit's window is driven through its
// HWND's messages (posted as the system posts input, so each case is exact and needs no window
// manager), with the real pointer put where the posted moves say (the leave tracking and the
// tooltip's place read it), and what reaches the screen is read back from the screen.
#include "toolkit/win/host_window_win.h"

#include <gtest/gtest.h>
#include <oleacc.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/message_window.h"
#include "tests/support/test_prefix.h"
#include "toolkit/canvas.h"
#include "toolkit/controls.h"
#include "toolkit/host/host_window.h"
#include "toolkit/list_view.h"
#include "toolkit/modal_dialog.h"
#include "toolkit/state.h"
#include "toolkit/ui_context.h"

namespace kivelo::toolkit {
namespace {

constexpr char kLayout[] = R"(<SOUI title="奇乐 host" width="240" height="160" translucent="1"
      smallIcon="png:pic">
<root colorBkgnd="#202840e0">
  <caption name="cap" pos="0,0,-0,30" colorBkgnd="#304060ff">
    <text pos="8,6" size="200,20" colorText="#ffffffff">标题 Kivelo</text>
  </caption>
  <img name="pic" pos="10,40" size="32,32" skin="pic"/>
  <text name="msg" pos="50,40" size="180,50" colorText="#ffffffff" multiLines="1">中文文字，图片和提示 text</text>
  <button name="ok" pos="20,110" size="90,30" default="1" tip="确定：开始安装"
          colorBkgnd="#3a7bd5ff" colorText="#ffffffff">确定</button>
  <button name="cancel" pos="130,110" size="90,30" cancel="1" colorBkgnd="#555555ff"
          colorText="#ffffffff">取消</button>
</root></SOUI>)";

// The centres of the layout's elements, in window pixels.
constexpr POINT kOk{65, 125};
constexpr POINT kCancel{175, 125};
constexpr POINT kBlank{200, 95};

LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }

// A pointer move to `p` of the window, as the system delivers it.
void MoveTo(HWND hwnd, POINT p) {
  POINT screen = p;
  ClientToScreen(hwnd, &screen);
  SetCursorPos(screen.x, screen.y);
  PostMessageW(hwnd, WM_MOUSEMOVE, 0, At(p));
}

bool Pump(const std::function<bool()>& done, unsigned timeout_ms = 5000) {
  return platform::PumpMessagesUntil(done, timeout_ms);
}

void SetKeyDown(int virtual_key, bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[virtual_key] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

// What the screen shows at `p` of the window.
COLORREF ScreenColourAt(HWND hwnd, POINT p) {
  ClientToScreen(hwnd, &p);
  HDC screen = GetDC(nullptr);
  const COLORREF color = GetPixel(screen, p.x, p.y);
  ReleaseDC(nullptr, screen);
  return color;
}

HWND FindTooltip() { return FindWindowW(L"KiveloHostTooltip", nullptr); }

class HostWindowWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!InitDisplay(&error)) GTEST_SKIP() << error;
    dir_ = test::MakeScratchDir("host");
    for (const char* sub : {"/uidef", "/values", "/layout", "/image"})
      std::filesystem::create_directories(dir_ + sub);
    Write("uidef/init.xml",
          "<UIDEF><font face=\"微软雅黑\" size=\"14\"/>"
          "<skin src=\"values:skin\"/></UIDEF>");
    Write("values/skin.xml", "<skin><imgframe name=\"pic\" src=\"png:pic\"/></skin>");
    Write("layout/main.xml", kLayout);
    // A picture: a red-to-yellow square with a fading edge.
    Bitmap pic{32, 32, std::vector<uint32_t>(32 * 32)};
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const uint32_t a = x < 28 ? 255 : 255 - (x - 27) * 50;
        const uint32_t g = uint32_t(y * 8) * a / 255;
        pic.pixels[y * 32 + x] = (a << 24) | (a << 16) | (g << 8);
      }
    }
    ASSERT_TRUE(WritePng(pic, dir_ + "/image/pic.png", &error)) << error;
    UiContext::Options options;
    options.uidef = "uidef:init";
    options.font_aliases.clear();
    context_ = UiContext::Create(
        std::make_shared<DirectoryResourceProvider>(std::vector<std::string>{dir_}), options,
        &error);
    ASSERT_TRUE(context_) << error;
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }

  std::unique_ptr<UiWindow> Load() {
    std::string error;
    auto window = UiWindow::Load(*context_, "layout:main", &error);
    EXPECT_TRUE(window) << error;
    return window;
  }

  // The main layout in a window of its own, shown, and given 300 ms of its messages for the
  // desktop to map it (what the screen shows is read after); a null hwnd when it failed.
  struct Shown {
    std::unique_ptr<UiWindow> window;
    std::unique_ptr<HostWindow> host;  // goes first: the window outlives it
    HWND hwnd = nullptr;
  };
  Shown ShowMain() {
    Shown shown{Load()};
    if (!shown.window) return shown;
    shown.host = std::make_unique<HostWindow>(*shown.window, nullptr);
    shown.host->Show();
    shown.hwnd = HwndOf(*shown.host);
    Pump([] { return false; }, 300);
    return shown;
  }

  std::string dir_;
  std::unique_ptr<UiContext> context_;
};

TEST_F(HostWindowWinTest, PointerAndKeysReachTheToolkit) {
  auto window = Load();
  ASSERT_TRUE(window);
  HostWindow host(*window, nullptr);
  HWND hwnd = HwndOf(host);
  ASSERT_TRUE(hwnd);
  EXPECT_TRUE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));  // from the layout's picture
  std::vector<std::string> clicks;
  for (const char* name : {"ok", "cancel"})
    window->SubscribeCommand(name, [&clicks, name](Element&) { clicks.push_back(name); });
  host.Show();
  ASSERT_TRUE(IsWindowVisible(hwnd));

  // A click is a press and a release over the same element.
  MoveTo(hwnd, kOk);
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(kOk));
  PostMessageW(hwnd, WM_LBUTTONUP, 0, At(kOk));
  // Pressed on one, released on the other: no click.
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(kOk));
  MoveTo(hwnd, kCancel);
  PostMessageW(hwnd, WM_LBUTTONUP, 0, At(kCancel));
  ASSERT_TRUE(Pump([&] { return !clicks.empty(); }));
  Pump([] { return false; }, 200);
  EXPECT_EQ(clicks, std::vector<std::string>{"ok"});

  // Pressed, then out of the window: the press holds the pointer until the release, which,
  // outside, clicks nothing and leaves nothing pressed or hovered.
  Element* ok = window->FindByName("ok");
  clicks.clear();
  MoveTo(hwnd, kOk);
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(kOk));
  ASSERT_TRUE(Pump([&] { return GetCapture() == hwnd; }));
  EXPECT_TRUE(ok->state() & kStatePushDown);
  const POINT outside{300, 200};
  MoveTo(hwnd, outside);
  Pump([] { return false; }, 300);
  EXPECT_EQ(GetCapture(), hwnd);
  PostMessageW(hwnd, WM_LBUTTONUP, 0, At(outside));
  EXPECT_TRUE(Pump([&] { return GetCapture() != hwnd; }));
  Pump([] { return false; }, 300);
  EXPECT_FALSE(ok->state() & (kStatePushDown | kStateHover));
  EXPECT_TRUE(clicks.empty());

  // The cursor the toolkit stores for what is under the pointer.
  const LPARAM client = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  struct CursorCase {
    POINT at;
    LPCWSTR cursor;
  } cursors[] = {{kOk, IDC_HAND}, {kBlank, IDC_ARROW}, {kCancel, IDC_HAND}};
  for (const CursorCase& c : cursors) {
    SCOPED_TRACE(c.at.x);
    MoveTo(hwnd, c.at);
    Pump([] { return false; }, 50);
    SendMessageW(hwnd, WM_SETCURSOR, WPARAM(hwnd), client);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.cursor));
  }

  // Keys as the toolkit defines them; with Ctrl or Alt they stay the desktop's.
  struct KeyCase {
    const char* name;
    WPARAM key;
    int modifier;  // 0: none
    std::vector<std::string> clicks;
    const char* focused;  // after the key; null: nothing focused
  } keys[] = {
      {"Enter clicks the default", VK_RETURN, 0, {"ok"}, nullptr},
      {"Esc clicks the cancel", VK_ESCAPE, 0, {"cancel"}, nullptr},
      {"Ctrl+Enter is not ours", VK_RETURN, VK_CONTROL, {}, nullptr},
      {"Tab focuses the first", VK_TAB, 0, {}, "ok"},
      {"Space clicks the focused", VK_SPACE, 0, {"ok"}, "ok"},
      {"Shift+Tab goes back round", VK_TAB, VK_SHIFT, {}, "cancel"},
      {"Enter goes to the focused", VK_RETURN, 0, {"cancel"}, "cancel"},
      {"Alt+Tab is not ours", VK_TAB, VK_MENU, {}, "cancel"},
  };
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(k.name);
    clicks.clear();
    if (k.modifier) SetKeyDown(k.modifier, true);
    SendMessageW(hwnd, WM_KEYDOWN, k.key, 1);
    if (k.modifier) SetKeyDown(k.modifier, false);
    Pump([] { return false; }, 50);
    EXPECT_EQ(clicks, k.clicks);
    Element* focused = window->focused();
    EXPECT_EQ(focused ? focused->name() : "", k.focused ? k.focused : "");
  }
}

// The window as a screen reader reaches it, through Active Accessibility's client side (the
// calls a reader makes): the tree under the window's client object, roles, names, states, a
// press by the default action, and the focus event naming the focused button.
std::wstring NameOf(IAccessible* object, LONG child = CHILDID_SELF) {
  VARIANT id{};
  id.vt = VT_I4;
  id.lVal = child;
  BSTR name = nullptr;
  if (object->get_accName(id, &name) != S_OK || !name) return L"";
  std::wstring out(name, SysStringLen(name));
  SysFreeString(name);
  return out;
}

LONG IntProperty(IAccessible* object,
                 HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*)) {
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT out{};
  if ((object->*get)(self, &out) != S_OK || out.vt != VT_I4) return -1;
  return out.lVal;
}

// The object's children, each as an IAccessible (released by the caller).
std::vector<IAccessible*> ChildrenOf(IAccessible* object) {
  long count = 0;
  object->get_accChildCount(&count);
  std::vector<IAccessible*> out;
  for (long i = 1; i <= count; ++i) {
    VARIANT id{};
    id.vt = VT_I4;
    id.lVal = i;
    IDispatch* child = nullptr;
    IAccessible* accessible = nullptr;
    if (object->get_accChild(id, &child) == S_OK && child &&
        child->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&accessible)) == S_OK)
      out.push_back(accessible);
    if (child) child->Release();
  }
  return out;
}

struct FocusEvents {
  static inline HWND window = nullptr;
  static inline std::vector<LONG> children;
  static void CALLBACK Hook(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                            DWORD) {
    if (event == EVENT_OBJECT_FOCUS && hwnd == window && object == OBJID_CLIENT)
      children.push_back(child);
  }
};

TEST_F(HostWindowWinTest, AScreenReaderReadsAndPressesThroughActiveAccessibility) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto window = Load();
  ASSERT_TRUE(window);
  HostWindow host(*window, nullptr);
  HWND hwnd = HwndOf(host);
  std::vector<std::string> clicks;
  window->SubscribeCommand("ok", [&clicks](Element&) { clicks.push_back("ok"); });
  host.Show();

  IAccessible* root = nullptr;
  ASSERT_EQ(AccessibleObjectFromWindow(hwnd, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&root)),
            S_OK);
  ASSERT_TRUE(root);
  EXPECT_EQ(NameOf(root), L"奇乐 host");
  EXPECT_EQ(IntProperty(root, &IAccessible::get_accRole), ROLE_SYSTEM_CLIENT);

  // The caption (a container) is left out, its text lifted; the picture is decoration.
  std::vector<IAccessible*> children = ChildrenOf(root);
  struct Expected {
    LONG role;
    std::wstring name;
  };
  const std::vector<Expected> expected = {{ROLE_SYSTEM_STATICTEXT, L"标题 Kivelo"},
                                          {ROLE_SYSTEM_STATICTEXT, L"中文文字，图片和提示 text"},
                                          {ROLE_SYSTEM_PUSHBUTTON, L"确定"},
                                          {ROLE_SYSTEM_PUSHBUTTON, L"取消"}};
  ASSERT_EQ(children.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(IntProperty(children[i], &IAccessible::get_accRole), expected[i].role) << i;
    EXPECT_EQ(NameOf(children[i]), expected[i].name) << i;
  }
  IAccessible* ok = children[2];
  const LONG ok_state = IntProperty(ok, &IAccessible::get_accState);
  EXPECT_TRUE(ok_state & STATE_SYSTEM_FOCUSABLE);
  EXPECT_FALSE(ok_state & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE));

  // Where the button is on the screen, and what is there.
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  long left = 0, top = 0, width = 0, height = 0;
  ASSERT_EQ(ok->accLocation(&left, &top, &width, &height, self), S_OK);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  EXPECT_EQ(left - origin.x, 20);
  EXPECT_EQ(top - origin.y, 110);
  EXPECT_EQ(width, 90);
  VARIANT hit{};
  ASSERT_EQ(root->accHitTest(origin.x + kOk.x, origin.y + kOk.y, &hit), S_OK);
  ASSERT_EQ(hit.vt, VT_DISPATCH);
  IAccessible* under = nullptr;
  hit.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&under));
  hit.pdispVal->Release();
  ASSERT_TRUE(under);
  EXPECT_EQ(NameOf(under), L"确定");
  under->Release();

  // The default action presses it, from the loop.
  BSTR action = nullptr;
  ASSERT_EQ(ok->get_accDefaultAction(self, &action), S_OK);
  EXPECT_EQ(std::wstring(action), L"press");
  SysFreeString(action);
  ASSERT_EQ(ok->accDoDefaultAction(self), S_OK);
  EXPECT_TRUE(Pump([&] { return !clicks.empty(); }));
  // Disabled, it offers no action.
  window->FindByName("ok")->SetEnabled(false);
  EXPECT_TRUE(IntProperty(ok, &IAccessible::get_accState) & STATE_SYSTEM_UNAVAILABLE);
  EXPECT_NE(ok->accDoDefaultAction(self), S_OK);
  window->FindByName("ok")->SetEnabled(true);

  // Tab: the focus event names the button, as the reader resolves it.
  FocusEvents::window = hwnd;
  FocusEvents::children.clear();
  HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, FocusEvents::Hook,
                      GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_TRUE(hook);
  SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_TRUE(Pump([] { return !FocusEvents::children.empty(); }));
  UnhookWinEvent(hook);
  ASSERT_FALSE(FocusEvents::children.empty());
  IAccessible* focused = nullptr;
  VARIANT focused_child{};
  ASSERT_EQ(AccessibleObjectFromEvent(hwnd, DWORD(OBJID_CLIENT), FocusEvents::children.back(),
                                      &focused, &focused_child),
            S_OK);
  EXPECT_EQ(NameOf(focused, focused_child.lVal), L"确定");
  EXPECT_TRUE(IntProperty(ok, &IAccessible::get_accState) & STATE_SYSTEM_FOCUSED);
  focused->Release();

  // Once the window is gone, what a reader still holds answers that it is disconnected.
  host.Destroy();
  EXPECT_EQ(NameOf(ok), L"");
  long count = 0;
  EXPECT_EQ(root->get_accChildCount(&count), RPC_E_DISCONNECTED);
  for (IAccessible* child : children) child->Release();
  root->Release();
}

TEST_F(HostWindowWinTest, CloseRequestsAndTheWindowsEnd) {
  auto window = Load();
  ASSERT_TRUE(window);
  auto host = std::make_unique<HostWindow>(*window, nullptr);
  HWND hwnd = HwndOf(*host);
  int requests = 0, destroyed = 0;
  host->SetCloseRequestHandler([&] { ++requests; });
  host->SetDestroyHandler([&] { ++destroyed; });
  host->Show();

  // With a handler the desktop's close (Alt+F4, the taskbar) only asks.
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(requests, 1);
  EXPECT_FALSE(host->destroyed());
  // Without one the window goes, and says so once.
  host->SetCloseRequestHandler(nullptr);
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(host->destroyed());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(destroyed, 1);
  host->Destroy();
  host.reset();
  EXPECT_EQ(destroyed, 1);

  // A click whose handler deletes the host: the release's handling touches nothing after it.
  host = std::make_unique<HostWindow>(*window, nullptr);
  hwnd = HwndOf(*host);
  host->SetDestroyHandler([&] { ++destroyed; });
  window->SubscribeCommand("cancel", [&](Element&) { host.reset(); });
  host->Show();
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(kCancel));
  PostMessageW(hwnd, WM_LBUTTONUP, 0, At(kCancel));
  EXPECT_TRUE(Pump([&] { return host == nullptr; }));
  Pump([] { return false; }, 100);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(destroyed, 1);  // the destructor's own destruction calls no handler
}

TEST_F(HostWindowWinTest, ModalBoxBlocksItsOwnerOnly) {
  auto main_window = Load();
  auto box_window = Load();
  ASSERT_TRUE(main_window && box_window);
  HostWindow owner(*main_window, nullptr);
  owner.Show();
  HWND owner_hwnd = HwndOf(owner);

  struct Run {
    const char* name;
    bool destroy;  // the box is destroyed instead of answered
    int code;
  } runs[] = {{"answered", false, 7}, {"destroyed", true, 0}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    HostWindow box(*box_window, &owner);
    HWND box_hwnd = HwndOf(box);
    EXPECT_EQ(GetWindow(box_hwnd, GW_OWNER), owner_hwnd);
    ModalDialog dialog(*box_window);
    BOOL owner_enabled_inside = TRUE;
    int ticks_inside = 0;
    box_window->SubscribeCommand("ok", [&](Element&) {
      owner_enabled_inside = IsWindowEnabled(owner_hwnd);
      if (r.destroy) {
        box.Destroy();
      } else {
        dialog.EndDialog(r.code);
      }
    });
    // Everything else keeps running inside: a message window of the same thread, whose first
    // tick lets the press go.
    platform::MessageWindow other([&](platform::Message& m) {
      if (m.id != WM_TIMER) return;  // the same value as the platform's
      if (++ticks_inside == 5) PostMessageW(box_hwnd, WM_LBUTTONUP, 0, At(kOk));
    });
    other.SetTimer(1, 10);
    // Queued now, handled by the box's loop once it shows.
    PostMessageW(box_hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(kOk));
    EXPECT_EQ(box.RunModal(dialog), r.code);
    EXPECT_FALSE(owner_enabled_inside);
    EXPECT_GE(ticks_inside, 5);
    EXPECT_TRUE(IsWindowEnabled(owner_hwnd));
    EXPECT_EQ(box.destroyed(), r.destroy);
    if (!r.destroy) {
      EXPECT_FALSE(IsWindowVisible(box_hwnd));
    }
  }
}

TEST_F(HostWindowWinTest, TooltipShowsAfterARestAndGoesOnAMove) {
  auto window = Load();
  ASSERT_TRUE(window);
  HostWindow host(*window, nullptr);
  host.Show();
  HWND hwnd = HwndOf(host);
  MoveTo(hwnd, kOk);
  ASSERT_TRUE(Pump([] { return FindTooltip() != nullptr; }));
  HWND tip = FindTooltip();
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(GetWindow(tip, GW_OWNER), hwnd);
  // It never takes the keys or the pointer from the window.
  EXPECT_TRUE(GetWindowLongW(tip, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  EXPECT_TRUE(GetWindowLongW(tip, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  MoveTo(hwnd, kBlank);
  EXPECT_TRUE(Pump([] { return FindTooltip() == nullptr; }));
  // The pointer leaving the window (no move of ours says so: the leave tracking does) takes the
  // hover and the tooltip with it.
  MoveTo(hwnd, kOk);
  ASSERT_TRUE(Pump([] { return FindTooltip() != nullptr; }));
  Element* ok = window->FindByName("ok");
  EXPECT_TRUE(ok->state() & kStateHover);
  POINT outside{300, 200};
  ClientToScreen(hwnd, &outside);
  SetCursorPos(outside.x, outside.y);
  EXPECT_TRUE(Pump([&] { return FindTooltip() == nullptr && !(ok->state() & kStateHover); }));
  // One on the way out of the window goes with it.
  MoveTo(hwnd, kOk);
  ASSERT_TRUE(Pump([] { return FindTooltip() != nullptr; }));
  host.Destroy();
  EXPECT_EQ(FindTooltip(), nullptr);
}

class Rows : public ListAdapter {
 public:
  int GetCount() override { return 10; }
  int GetRowHeight(int, const ListTemplate&) override { return 20; }
  void GetView(int, ItemPanel&, const ListTemplate&) override {}
};

TEST_F(HostWindowWinTest, TheWheelScrollsTheListUnderThePointer) {
  Write("layout/list.xml",
        "<SOUI width=\"120\" height=\"80\"><root colorBkgnd=\"#ffffffff\">"
        "<listview name=\"rows\" pos=\"0,0,-0,-0\"><template/></listview></root></SOUI>");
  std::string error;
  auto window = UiWindow::Load(*context_, "layout:list", &error);
  ASSERT_TRUE(window) << error;
  auto* list = window->FindByName<ListView>("rows");
  ASSERT_TRUE(list);
  list->SetAdapter(std::make_shared<Rows>());
  HostWindow host(*window, nullptr);
  host.Show();
  HWND hwnd = HwndOf(host);
  const POINT middle{60, 40};
  MoveTo(hwnd, middle);
  POINT screen = middle;  // the wheel's position comes in screen coordinates
  ClientToScreen(hwnd, &screen);
  PostMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  EXPECT_TRUE(Pump([&] { return list->scroll_pos() > 0; }));  // towards the user: down
  PostMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  EXPECT_TRUE(Pump([&] { return list->scroll_pos() == 0; }));
}

TEST_F(HostWindowWinTest, PlacedOnTheWorkAreaOrOverItsOwner) {
  auto main_window = Load();
  auto box_window = Load();
  ASSERT_TRUE(main_window && box_window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
  const RECT area = monitor.rcWork;
  const int width = 240, height = 160;
  const int centre_x = area.left + (area.right - area.left - width) / 2;
  const int centre_y = area.top + (area.bottom - area.top - height) / 2;
  HostWindow host(*main_window, nullptr);
  struct Case {
    POINT offset;
    POINT expected;
  } cases[] = {
      {{0, 0}, {centre_x, centre_y}},
      {{30, -20}, {centre_x + 30, centre_y - 20}},
      // Kept on the work area.
      {{5000, 5000}, {area.right - width, area.bottom - height}},
      {{-5000, -5000}, {area.left, area.top}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset.x);
    host.SetPlacementOffset(c.offset.x, c.offset.y);
    host.Show();
    RECT placed{};
    GetWindowRect(HwndOf(host), &placed);
    EXPECT_EQ(placed.left, c.expected.x);
    EXPECT_EQ(placed.top, c.expected.y);
    EXPECT_EQ(placed.right - placed.left, width);
    EXPECT_EQ(placed.bottom - placed.top, height);
  }
  // A box goes over its owner's middle, wherever the owner is.
  host.SetPlacementOffset(30, -20);
  host.Show();
  HostWindow box(*box_window, &host);
  box.Show();
  RECT owner_rect{}, box_rect{};
  GetWindowRect(HwndOf(host), &owner_rect);
  GetWindowRect(HwndOf(box), &box_rect);
  EXPECT_EQ(box_rect.left, owner_rect.left);
  EXPECT_EQ(box_rect.top, owner_rect.top);
  box.Minimize();
  EXPECT_TRUE(IsIconic(HwndOf(box)));
  box.Show();
  EXPECT_FALSE(IsIconic(HwndOf(box)));
  GetWindowRect(HwndOf(box), &box_rect);
  EXPECT_EQ(box_rect.left, owner_rect.left);
}

// The caption drag goes through the system's move loop, which reads real input: this one is sent
// as input (SendInput), not posted.
TEST_F(HostWindowWinTest, DraggingTheCaptionMovesTheWindow) {
  auto [window, host, hwnd] = ShowMain();
  ASSERT_TRUE(hwnd);
  RECT before{};
  GetWindowRect(hwnd, &before);
  POINT grip{100, 15};
  ClientToScreen(hwnd, &grip);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  auto mouse = [&](int x, int y, DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = x * 65535 / (width - 1);
    input.mi.dy = y * 65535 / (height - 1);
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof(input));
  };
  mouse(grip.x, grip.y, 0);
  mouse(grip.x, grip.y, MOUSEEVENTF_LEFTDOWN);
  mouse(grip.x + 20, grip.y + 10, 0);
  mouse(grip.x + 40, grip.y + 30, 0);
  mouse(grip.x + 40, grip.y + 30, MOUSEEVENTF_LEFTUP);
  RECT after{};
  EXPECT_TRUE(Pump([&] {
    GetWindowRect(hwnd, &after);
    return after.left != before.left;
  }));
  Pump([] { return false; }, 200);
  GetWindowRect(hwnd, &after);
  EXPECT_EQ(after.left - before.left, 40);
  EXPECT_EQ(after.top - before.top, 30);
  // The press went to the move: nothing stays pressed, and the window still clicks.
  int clicks = 0;
  window->SubscribeCommand("ok", [&](Element&) { ++clicks; });
  MoveTo(hwnd, kOk);
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(kOk));
  PostMessageW(hwnd, WM_LBUTTONUP, 0, At(kOk));
  EXPECT_TRUE(Pump([&] { return clicks == 1; }));
}

// What the screen shows where the window is: its drawing, redrawn where it changed.
TEST_F(HostWindowWinTest, TheScreenShowsTheDrawingAndItsChanges) {
  auto [window, host, hwnd] = ShowMain();
  ASSERT_TRUE(hwnd);
  auto screen_at = [hwnd](POINT p) { return ScreenColourAt(hwnd, p); };
  // Opaque parts read back exactly: the buttons' faces and the caption bar.
  const POINT ok_face{25, 113}, caption_bar{230, 3};
  EXPECT_EQ(screen_at(ok_face), RGB(0x3a, 0x7b, 0xd5));
  EXPECT_EQ(screen_at(caption_bar), RGB(0x30, 0x40, 0x60));
  // Hidden, the button's place shows what lies under it (the translucent background).
  window->FindByName("ok")->SetVisible(false);
  EXPECT_TRUE(Pump([&] { return screen_at(ok_face) != RGB(0x3a, 0x7b, 0xd5); }));
  EXPECT_EQ(screen_at(caption_bar), RGB(0x30, 0x40, 0x60));
  if (const char* shot = std::getenv("KIVELO_HOST_SHOT")) {
    window->FindByName("ok")->SetVisible(true);
    MoveTo(hwnd, kOk);
    Pump([] { return FindTooltip() != nullptr; });
    // Held for a screenshot of the desktop (the demo's pictures).
    Pump([] { return false; }, unsigned(std::atoi(shot)));
  }
}

// Moved to a monitor at 192 DPI (the system's WM_DPICHANGED, with the place it suggests): the
// window is its layout's size twice over, drawn at that scale where the system put it, and a
// click at a device pixel lands on the element under it; back at 96 DPI all is as before.
TEST_F(HostWindowWinTest, FollowsTheMonitorsDpi) {
  auto [window, host, hwnd] = ShowMain();
  ASSERT_TRUE(hwnd);
  RECT before{};
  GetWindowRect(hwnd, &before);
  ASSERT_EQ(before.right - before.left, 240) << "this desktop is not at 96 DPI";
  auto screen_at = [hwnd](POINT p) { return ScreenColourAt(hwnd, p); };
  int clicks = 0;
  window->SubscribeCommand("ok", [&](Element&) { ++clicks; });
  struct Step {
    unsigned dpi;
    int scale;
  } steps[] = {{192, 2}, {96, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.dpi);
    const RECT suggested{before.left + 10, before.top + 20, before.left + 10 + 240 * step.scale,
                         before.top + 20 + 160 * step.scale};
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    Pump([] { return false; }, 300);
    RECT now{};
    GetWindowRect(hwnd, &now);
    EXPECT_EQ(now.left, suggested.left);
    EXPECT_EQ(now.top, suggested.top);
    EXPECT_EQ(now.right - now.left, 240 * step.scale);
    EXPECT_EQ(now.bottom - now.top, 160 * step.scale);
    // The button's face and the caption bar at their places in device pixels: opaque parts
    // read back exactly; a window left at 1x would show the background there at 2x.
    const int f = step.scale;
    EXPECT_EQ(screen_at({25 * f, 113 * f}), RGB(0x3a, 0x7b, 0xd5));
    EXPECT_EQ(screen_at({200 * f, 120 * f}), RGB(0x55, 0x55, 0x55));  // the cancel button
    EXPECT_EQ(screen_at({230 * f, 3 * f}), RGB(0x30, 0x40, 0x60));
    const POINT ok{kOk.x * f, kOk.y * f};
    const int clicked = clicks;
    MoveTo(hwnd, ok);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(ok));
    PostMessageW(hwnd, WM_LBUTTONUP, 0, At(ok));
    EXPECT_TRUE(Pump([&] { return clicks == clicked + 1; }));
  }
}

}  // namespace
}  // namespace kivelo::toolkit
