#include "toolkit/win/host_window_win.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/process.h"
#include "platform/utf.h"
#include "toolkit/pixmap.h"
#include "toolkit/resource_provider.h"

namespace kivelo::toolkit {

namespace {

constexpr wchar_t kWindowClass[] = L"KiveloHostWindow";
constexpr wchar_t kTooltipClass[] = L"KiveloHostTooltip";
// Posted once per batch of invalidations: the window draws when the queue is idle of them, as
// the desktop's own paint messages would arrive.
constexpr UINT kPaintMessage = WM_APP + 1;

std::wstring Wide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = text ? platform::ToUtf8(reinterpret_cast<const char16_t*>(text))
                             : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

bool RegisterClasses(std::string* error) {
  static bool registered = false;
  if (registered) return true;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = HostWindow::Native::WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = nullptr;  // WM_SETCURSOR sets the toolkit's cursor
  window_class.lpszClassName = kWindowClass;
  WNDCLASSEXW tooltip_class{};
  tooltip_class.cbSize = sizeof(tooltip_class);
  tooltip_class.style = CS_DROPSHADOW;
  tooltip_class.lpfnWndProc = DefWindowProcW;
  tooltip_class.hInstance = instance;
  tooltip_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  tooltip_class.lpszClassName = kTooltipClass;
  for (const WNDCLASSEXW* c : {&window_class, &tooltip_class}) {
    if (!RegisterClassExW(c) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      if (error) *error = "cannot register the window class: " + SystemMessage(GetLastError());
      return false;
    }
  }
  registered = true;
  return true;
}

// The DPI `window` is drawn at: GetDpiForWindow's (Windows 10 1607 on: the window's monitor for
// a per-monitor aware process), loaded at run time because Windows 7 lacks it; else the
// system's (GetDeviceCaps, what a DPI-aware process is given on older systems). Kept within
// 0.5x to 8x of 96.
unsigned WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = get_dpi != nullptr && window != nullptr ? get_dpi(window) : 0;
  if (dpi == 0) {
    HDC screen = GetDC(nullptr);
    dpi = screen ? static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX)) : 0;
    if (screen) ReleaseDC(nullptr, screen);
  }
  return std::clamp<unsigned>(dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi, 48, 768);
}

// The work area of the monitor that holds `window`, or of the primary one.
RECT WorkArea(HWND window) {
  HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                            : MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// An icon from a PNG of the resources; null (with a line on stderr) when it cannot be had.
HICON LoadIcon(const UiContext& context, const std::string& name) {
  if (name.empty()) return nullptr;
  std::optional<std::string> bytes = ReadNamedResource(context.provider(), name);
  std::string error;
  PixmapPtr pixmap = bytes ? DecodePixmap(*bytes, &error) : nullptr;
  if (!pixmap) {
    std::fprintf(stderr, "toolkit: window icon %s is missing %s\n", name.c_str(), error.c_str());
    return nullptr;
  }
  const Bitmap pixels = PixmapPixels(*pixmap);
  if (pixels.empty()) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = pixels.width;
  header.bV5Height = -pixels.height;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color) return nullptr;
  // Icons take straight alpha; the toolkit's pixels are premultiplied.
  auto* out = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < pixels.pixels.size(); ++i) {
    const uint32_t p = pixels.pixels[i];
    const uint32_t a = p >> 24;
    auto un = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, c * 255 / a); };
    out[i] = (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
  }
  HBITMAP mask = CreateBitmap(pixels.width, pixels.height, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  return icon;
}

// The toolkit's key for a virtual key.
std::optional<Key> ToolkitKey(WPARAM virtual_key) {
  switch (virtual_key) {
    case VK_TAB:
      return Key::kTab;
    case VK_RETURN:
      return Key::kReturn;
    case VK_ESCAPE:
      return Key::kEscape;
    case VK_SPACE:
      return Key::kSpace;
    case VK_UP:
      return Key::kUp;
    case VK_DOWN:
      return Key::kDown;
    case VK_HOME:
      return Key::kHome;
    case VK_END:
      return Key::kEnd;
    case VK_PRIOR:
      return Key::kPageUp;
    case VK_NEXT:
      return Key::kPageDown;
    default:
      return std::nullopt;
  }
}

Rect Union(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Shows `canvas` (flushed) as the pixels of `window`, at `position` (screen) or where it is when
// null. A window that is not translucent is shown opaque: what its layout leaves transparent
// shows black, as on a desktop without alpha, never a hole that clicks go through.
bool Present(HWND window, D2dCanvas& canvas, const POINT* position, bool opaque) {
  SIZE size{canvas.pixel_size().width, canvas.pixel_size().height};
  POINT origin{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  return UpdateLayeredWindow(window, nullptr, const_cast<POINT*>(position), &size, canvas.dc(),
                             &origin, 0, &blend, opaque ? ULW_OPAQUE : ULW_ALPHA) != FALSE;
}

}  // namespace

// Windows are drawn by the toolkit alone: no theme to wait for.
void DeferDesktopTheme() {}

// Nothing is opened on Windows: a program's windows go to the desktop of its window station.
// What can fail: the station is not interactive (a service's: its windows would show to nobody),
// the window classes cannot be registered (the system out of resources), or the desktop makes
// no windows (Wine without an X display answers so); each is said.
bool InitDisplay(std::string* error) {
  USEROBJECTFLAGS flags{};
  if (HWINSTA station = GetProcessWindowStation();
      station && GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), nullptr) &&
      !(flags.dwFlags & WSF_VISIBLE)) {
    if (error) *error = "the window station is not interactive: no window would show";
    return false;
  }
  if (!RegisterClasses(error)) return false;
  HWND probe = CreateWindowExW(WS_EX_TOOLWINDOW, kTooltipClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!probe) {
    // The system leaves no reason to give here (Wine's driver-less desktop sets none).
    if (error) *error = "no window can be made on this desktop";
    return false;
  }
  DestroyWindow(probe);
  return true;
}

HostWindow::HostWindow(UiWindow& window, HostWindow* owner)
    : window_(window), native_(std::make_unique<Native>(window, owner)) {
  Native& n = native();
  const WindowAttributes& attributes = window.attributes();
  n.translucent = attributes.translucent;
  std::string error;
  if (!RegisterClasses(&error)) {
    std::fprintf(stderr, "toolkit: %s\n", error.c_str());
    return;
  }
  // Fixed size, no frame: the layout draws its own. Owned windows stay above their owner and
  // have no taskbar button of their own.
  DWORD style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
  DWORD ex_style = WS_EX_LAYERED;
  if (attributes.app_window) ex_style |= WS_EX_APPWINDOW;
  HWND owner_hwnd = owner && !owner->destroyed() ? HwndOf(*owner) : nullptr;
  const std::wstring title = Wide(platform::ToUtf16(attributes.title));
  n.hwnd = CreateWindowExW(ex_style, kWindowClass, title.c_str(), style, 0, 0, attributes.width,
                           attributes.height, owner_hwnd, nullptr, GetModuleHandleW(nullptr), &n);
  if (!n.hwnd) {
    std::fprintf(stderr, "toolkit: cannot make the window: %s\n",
                 SystemMessage(GetLastError()).c_str());
    return;
  }
  // Its monitor's scale once it exists (the first monitor's, where it was made).
  n.scale = WindowDpi(n.hwnd) / static_cast<double>(USER_DEFAULT_SCREEN_DPI);
  SetWindowPos(n.hwnd, nullptr, 0, 0, n.ToDevice(attributes.width), n.ToDevice(attributes.height),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  n.accessibility = std::make_unique<AccessibleBridgeWin>(window, n.hwnd);
  n.canvas = D2dCanvas::Create(window.size(), n.scale);
  if (!n.canvas) {
    std::fprintf(stderr, "toolkit: no %dx%d canvas for the window\n", attributes.width,
                 attributes.height);
  }
  const std::string* icon_names[2] = {&attributes.small_icon, &attributes.big_icon};
  for (int i = 0; i < 2; ++i) {
    n.icons[i] = LoadIcon(window.context(), *icon_names[i]);
    if (n.icons[i])
      SendMessageW(n.hwnd, WM_SETICON, i == 0 ? ICON_SMALL : ICON_BIG,
                   reinterpret_cast<LPARAM>(n.icons[i]));
  }

  n.Connect();
}

HostWindow::Native::~Native() {
  for (HICON icon : icons) {
    if (icon) DestroyIcon(icon);
  }
}

// Through the desktop's shell: a browser started by this elevated process would run with its
// administrator rights.
void HostWindow::Native::OpenLink(const std::string& url) {
  platform::OpenWebLink(platform::ToUtf16(url));
}

HWND HostWindow::Native::OwnerHwnd() const {
  return owner && !owner->destroyed() ? HwndOf(*owner) : nullptr;
}

void HostWindow::Native::Minimize() {
  if (hwnd) ShowWindow(hwnd, SW_MINIMIZE);
}

void HostWindow::Native::Destroy() {
  if (hwnd) DestroyWindow(hwnd);  // WM_DESTROY clears it
}

void HostWindow::Native::ShowModal() {
  // The owner takes no input while the box is up; its timers and messages still run.
  if (HWND o = OwnerHwnd()) EnableWindow(o, FALSE);
  Show();
}

void HostWindow::Native::HideModal() {
  // The owner is enabled before the box hides, so the activation goes back to it rather than
  // to another program.
  if (HWND o = OwnerHwnd()) EnableWindow(o, TRUE);
  if (hwnd) ShowWindow(hwnd, SW_HIDE);
}

int HostWindow::Native::ToDevice(int v) const { return static_cast<int>(std::lround(v * scale)); }

int HostWindow::Native::ToWindow(int v) const { return static_cast<int>(std::floor(v / scale)); }

void HostWindow::Native::Show() {
  if (!hwnd) return;
  const Size size{ToDevice(window.size().width), ToDevice(window.size().height)};
  HWND owner_hwnd = OwnerHwnd();
  const RECT area = WorkArea(owner_hwnd);
  int x = 0, y = 0;
  if (owner_hwnd) {
    RECT over{};
    GetWindowRect(owner_hwnd, &over);
    x = over.left + (over.right - over.left - size.width) / 2;
    y = over.top + (over.bottom - over.top - size.height) / 2;
  } else {
    x = area.left + (area.right - area.left - size.width) / 2 + offset.x;
    y = area.top + (area.bottom - area.top - size.height) / 2 + offset.y;
  }
  x = std::clamp(x, int(area.left), std::max(int(area.left), int(area.right) - size.width));
  y = std::clamp(y, int(area.top), std::max(int(area.top), int(area.bottom) - size.height));
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Drawn whole before it maps: a layered window shows nothing until its first update, and it
  // never appears as an empty rectangle while images decode.
  if (!IsWindowVisible(hwnd)) {
    dirty = {0, 0, window.size().width, window.size().height};
    Paint();
  }
  // A minimised window comes back, as the desktop's "present" does.
  ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(hwnd);
}

void HostWindow::Native::QueuePaint(const Rect& rect) {
  if (!hwnd) return;
  dirty = Union(dirty, rect);
  if (!paint_posted) paint_posted = PostMessageW(hwnd, kPaintMessage, 0, 0) != FALSE;
}

void HostWindow::Native::Paint() {
  paint_posted = false;
  const Size size = window.size();
  const Rect area = dirty.Intersect({0, 0, size.width, size.height});
  dirty = {};
  if (!hwnd || area.empty() || !canvas) return;
  window.Render(*canvas, area);  // the invalidated part only; the rest is kept
  if (!canvas->Flush()) {
    // Direct2D lost its device: what was drawn since the last paint is gone. The whole window
    // is drawn again once; a second loss in a row is said and left.
    if (redrawing_after_loss) {
      std::fprintf(stderr, "toolkit: the window cannot be drawn (Direct2D device lost)\n");
      redrawing_after_loss = false;
      return;
    }
    redrawing_after_loss = true;
    QueuePaint({0, 0, size.width, size.height});
    return;
  }
  redrawing_after_loss = false;
  if (Present(hwnd, *canvas, nullptr, !translucent)) ReportFirstDraw();
}

void HostWindow::Native::OnDpiChanged(unsigned dpi, const RECT& suggested) {
  const double new_scale =
      std::clamp<unsigned>(dpi, 48, 768) / static_cast<double>(USER_DEFAULT_SCREEN_DPI);
  HideTooltip();
  if (new_scale != scale || !canvas) {
    std::unique_ptr<D2dCanvas> redrawn = D2dCanvas::Create(window.size(), new_scale);
    if (!redrawn) {
      std::fprintf(stderr, "toolkit: no canvas for the window at %u DPI; it stays at %g\n", dpi,
                   scale * USER_DEFAULT_SCREEN_DPI);
      return;
    }
    scale = new_scale;
    canvas = std::move(redrawn);
  }
  // The suggested place keeps the window where the move put it; its size is ours exactly.
  SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, ToDevice(window.size().width),
               ToDevice(window.size().height), SWP_NOZORDER | SWP_NOACTIVATE);
  dirty = {0, 0, window.size().width, window.size().height};
  Paint();
}

void HostWindow::Native::OnButtonDown(int device_x, int device_y) {
  drag_requested = false;
  const int x = ToWindow(device_x), y = ToWindow(device_y);
  window.OnMouseDown(x, y);
  if (!drag_requested || !hwnd) return;
  drag_requested = false;
  // The system's move loop takes the pointer: no release reaches us, so the pressed state ends
  // here.
  ReleaseCapture();
  window.OnMouseLeave();
  POINT at{device_x, device_y};
  ClientToScreen(hwnd, &at);
  SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
}

void HostWindow::Native::OnMouseMove(int x, int y) {
  if (!tracking_leave) {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
    tracking_leave = TrackMouseEvent(&track) != FALSE;
  }
  window.OnMouseMove(ToWindow(x), ToWindow(y));
  UpdateCursor();
}

void HostWindow::Native::UpdateCursor() {
  SetCursor(LoadCursorW(nullptr, window.cursor() == "hand" ? IDC_HAND : IDC_ARROW));
}

void HostWindow::Native::ShowTooltip(const std::u16string& text) {
  HideTooltip();
  if (text.empty() || !hwnd) return;
  const std::string utf8 = platform::ToUtf8(text);
  const Size size = TooltipSize(utf8);
  std::unique_ptr<D2dCanvas> tip = D2dCanvas::Create(size, scale);
  if (!tip) return;
  // Placed by its pixels on the screen.
  const int device_width = tip->pixel_size().width;
  const int device_height = tip->pixel_size().height;
  PaintTooltip(*tip, size, utf8);
  if (!tip->Flush()) return;  // device lost: no tooltip this time

  // Below and right of the pointer, as desktops place them, kept on the monitor.
  POINT at{};
  GetCursorPos(&at);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info)) {
    const RECT& area = info.rcWork;
    at.x = std::clamp(int(at.x) + ToDevice(12), int(area.left),
                      std::max(int(area.left), int(area.right) - device_width));
    at.y = at.y + ToDevice(20) + device_height <= area.bottom ? at.y + ToDevice(20)
                                                              : at.y - ToDevice(8) - device_height;
  }
  // Never active, never hit: the pointer and the keys stay with the window.
  tooltip = CreateWindowExW(
      WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT,
      kTooltipClass, L"", WS_POPUP, at.x, at.y, device_width, device_height, hwnd, nullptr,
      GetModuleHandleW(nullptr), nullptr);
  if (!tooltip) return;
  Present(tooltip, *tip, &at, true);
  ShowWindow(tooltip, SW_SHOWNOACTIVATE);
}

void HostWindow::Native::HideTooltip() {
  if (tooltip) DestroyWindow(tooltip);
  tooltip = nullptr;
}

void HostWindow::Native::OnModalClosed() {
  // The box had the pointer: what was hovered or pressed before it opened looks so no longer,
  // and what is under the pointer now is told at once rather than at its next move.
  window.ResetPointerState();
  if (!hwnd) return;
  SetForegroundWindow(hwnd);
  POINT at{};
  GetCursorPos(&at);
  ScreenToClient(hwnd, &at);
  const Size size{ToDevice(window.size().width), ToDevice(window.size().height)};
  if (at.x >= 0 && at.y >= 0 && at.x < size.width && at.y < size.height) OnMouseMove(at.x, at.y);
}

void HostWindow::Native::OnDestroyed() {
  HideTooltip();
  accessibility.reset();
  // A box destroyed while up gives its owner back the input at once.
  if (HWND o = dialog ? OwnerHwnd() : nullptr) EnableWindow(o, TRUE);
  hwnd = nullptr;
  HostWindowBase::OnDestroyed();
}

LRESULT CALLBACK HostWindow::Native::WindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Native*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  if (!self || !self->hwnd) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->Handle(message, wparam, lparam);
}

LRESULT HostWindow::Native::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  // A handler may destroy the window, and with it this state: each case returns at once after
  // the call that can.
  HWND const own = hwnd;
  switch (message) {
    case kPaintMessage:
      Paint();
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_MOUSELEAVE:
      tracking_leave = false;
      // While a press holds the pointer, leaving is not the end of it.
      if (GetCapture() != hwnd) {
        window.OnMouseLeave();
        UpdateCursor();
      }
      return 0;
    case WM_LBUTTONDOWN:
      SetCapture(hwnd);
      OnButtonDown(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_LBUTTONUP: {
      ReleaseCapture();
      // Asked again now the press is over: a pointer released outside gets its leave.
      tracking_leave = false;
      TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
      tracking_leave = TrackMouseEvent(&track) != FALSE;
      // May destroy the window.
      window.OnMouseUp(ToWindow(GET_X_LPARAM(lparam)), ToWindow(GET_Y_LPARAM(lparam)));
      return 0;
    }
    case WM_MOUSEWHEEL: {
      POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};  // screen coordinates
      ScreenToClient(hwnd, &at);
      const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
      if (delta != 0) window.OnMouseWheel(ToWindow(at.x), ToWindow(at.y), delta > 0 ? -1 : 1);
      return 0;
    }
    case WM_DPICHANGED:
      // The new DPI is the same on both axes (the low word); the rectangle is the system's.
      if (lparam != 0) OnDpiChanged(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT) {
        UpdateCursor();
        return TRUE;
      }
      break;
    case WM_KEYDOWN: {
      // Shortcuts with Ctrl or Alt (Alt+F4 comes as a system key) are the desktop's.
      if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) break;
      const std::optional<Key> key = ToolkitKey(wparam);
      // May destroy this window (a key that presses a closing button): nothing of it after.
      if (key && window.OnKey(*key, GetKeyState(VK_SHIFT) < 0)) return 0;
      break;
    }
    case WM_GETOBJECT: {
      LRESULT object = 0;
      if (accessibility && accessibility->OnGetObject(wparam, lparam, &object)) return object;
      break;
    }
    case AccessibleBridgeWin::kActionMessage:
      if (accessibility) accessibility->RunAction(LONG(wparam));  // may destroy the window
      return 0;
    case WM_CLOSE:
      if (close_request) {
        std::function<void()> request = close_request;
        request();
        return 0;
      }
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      OnDestroyed();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(own, message, wparam, lparam);
}

}  // namespace kivelo::toolkit
