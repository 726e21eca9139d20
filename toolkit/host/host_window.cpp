/*
 * Holds the backend-independent part of a desktop window: wiring the toolkit window's callbacks to
 * backend hooks, measuring and painting tooltips, and running dialogs modally. HostWindow forwards
 * to its native state, whose virtual methods do the platform work. The handlers set by Connect
 * capture that state, so Disconnect has to run before it goes away; the destructor sees to that.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "toolkit/host/host_window_base.h"

namespace kivelo::toolkit {

namespace {

// Tooltip look: light text on a dark tone, wrapped at a readable width.
constexpr int kTooltipPadding = 5;
constexpr int kTooltipMaxWidth = 300;
constexpr Color kTooltipBackground{41, 46, 59, 255};
constexpr Color kTooltipBorder{115, 122, 140, 255};

TextStyle TooltipStyle(const UiContext& context) {
  TextStyle style;
  style.font = context.default_font();
  style.color = {240, 240, 240, 255};
  style.multi_line = true;
  return style;
}

}  // namespace

void HostWindowBase::Connect() {
  window.SetRedrawHandler([this](const Rect& rect) { QueuePaint(rect); });
  window.SetCaptionDragHandler([this](Point) { drag_requested = true; });
  window.SetTooltipHandler([this](const std::u16string& text) { ShowTooltip(text); });
  window.SetLinkHandler([this](const std::string& url) {
    if (exists()) OpenLink(url);
  });
}

void HostWindowBase::Disconnect() {
  window.SetRedrawHandler(nullptr);
  window.SetCaptionDragHandler(nullptr);
  window.SetLinkHandler(nullptr);
  window.SetTooltipHandler(nullptr);
}

// A dialog still running is ended with code 0 first, so that RunModal's wait can finish. The
// handler is moved to a local, which keeps the callable alive during the call even if the handler
// is replaced from inside.
void HostWindowBase::OnDestroyed() {
  if (dialog) dialog->EndDialog(0);
  if (auto handler = std::move(destroy_handler)) handler();
}

// Padding goes on both sides: a text of 120 by 32 gives 130 by 42, and PaintTooltip given that
// size leaves the same 120 by 32 for the text.
Size HostWindowBase::TooltipSize(const std::string& text) const {
  const Size text_size = MeasureText(text, TooltipStyle(window.context()), kTooltipMaxWidth);
  return {text_size.width + 2 * kTooltipPadding, text_size.height + 2 * kTooltipPadding};
}

void HostWindowBase::PaintTooltip(Canvas& canvas, Size size, const std::string& text) const {
  canvas.FillRect({0, 0, size.width, size.height}, kTooltipBackground);
  canvas.StrokeRect({0, 0, size.width, size.height}, kTooltipBorder, Canvas::Line::kSolid);
  canvas.DrawText({kTooltipPadding, kTooltipPadding, size.width - kTooltipPadding,
                   size.height - kTooltipPadding},
                  text, TooltipStyle(window.context()));
}

void ReportFirstDraw() {
  static bool reported = false;
  if (reported || std::getenv("KIVELO_REPORT_FIRST_DRAW") == nullptr) return;
  reported = true;
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::fprintf(stderr, "first-draw %lld\n", static_cast<long long>(now.count()));
}

// HostWindow: the same on every backend, through its Native's hooks; each backend makes the
// window (the constructor) and defines native().

HostWindow::~HostWindow() {
  native_->Disconnect();
  // Cleared before Destroy so that the handler is not called for a window that is itself being
  // deleted.
  native_->destroy_handler = nullptr;
  Destroy();
}

bool HostWindow::destroyed() const { return !native_->exists(); }

void HostWindow::Show() { native_->Show(); }

void HostWindow::SetPlacementOffset(int dx, int dy) { native_->offset = {dx, dy}; }

void HostWindow::Minimize() { native_->Minimize(); }

void HostWindow::Destroy() { native_->Destroy(); }

void HostWindow::SetCloseRequestHandler(std::function<void()> handler) {
  native_->close_request = std::move(handler);
}

void HostWindow::SetDestroyHandler(std::function<void()> handler) {
  native_->destroy_handler = std::move(handler);
}

int HostWindow::RunModal(ModalDialog& dialog) {
  HostWindowBase& n = *native_;
  if (!n.exists()) return dialog.Run();
  // OnDestroyed ends the dialog through this pointer, so it is set before the run and cleared once
  // the dialog may go away.
  n.dialog = &dialog;
  const int code = dialog.Run([&n] { n.ShowModal(); }, [&n] { n.HideModal(); });
  n.dialog = nullptr;
  if (n.owner && !n.owner->destroyed()) n.owner->native_->OnModalClosed();
  return code;
}

}  // namespace kivelo::toolkit
