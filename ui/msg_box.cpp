#include "ui/msg_box.h"

#include <cstdio>

#include "toolkit/host/host_window.h"
#include "toolkit/modal_dialog.h"
#include "toolkit/tab_ctrl.h"
#include "toolkit/ui_window.h"

namespace kivelo {

CMsgBox::CMsgBox(toolkit::HostWindow* owner, std::u16string title, std::u16string message, int mode)
    : owner_(owner),
      title_(std::move(title)),
      message_(std::move(message)),
      mode_(mode),
      result_(mode == kMsgBoxNotice ? kMsgBoxConfirm : kMsgBoxQuit) {}

void CMsgBox::Attach(toolkit::UiWindow& window, std::function<void()> end) {
  thread_.Check();
  end_ = std::move(end);
  auto* buttons = window.FindByName<toolkit::TabCtrl>("btnSwitch");
  auto* texts = window.FindByName<toolkit::TabCtrl>("showSwitch");
  if (buttons == nullptr || texts == nullptr) {
    std::fprintf(stderr, "message box: the layout lacks its tab controls\n");
    return;
  }
  const char* text_name = nullptr;
  if (mode_ == kMsgBoxNotice) {
    text_name = "page_ok_msgtext";
  } else if (mode_ == kMsgBoxQuestion) {
    text_name = "page_okcancle_msgtext";
  } else {
    return;  // an unknown mode shows the layout as it is
  }
  buttons->SetCurSel(mode_);
  texts->SetCurSel(mode_);
  if (toolkit::Element* text = window.FindByName(text_name)) text->SetText(message_);

  window.SubscribeCommand("page_ok_btn_ok", [this](toolkit::Element&) { OnButton(1); });
  window.SubscribeCommand("page_okcancle_btn_ok", [this](toolkit::Element&) { OnButton(1); });
  window.SubscribeCommand("page_okcancle_btn_cancle", [this](toolkit::Element&) { OnButton(0); });
  // Esc closes the box as a close button would: the result keeps its initial value. (Enter
  // presses the button the layout marks "default": the confirming one.)
  window.SetEscapeHandler([this] {
    if (auto end = std::move(end_)) end();
  });
}

void CMsgBox::OnButton(int result) {
  thread_.Check();
  result_ = result;
  if (auto end = std::move(end_)) end();
}

void CMsgBox::DoModal(toolkit::UiContext& context) {
  thread_.Check();
  std::string error;
  std::unique_ptr<toolkit::UiWindow> window =
      toolkit::UiWindow::Load(context, "LAYOUT:xml_messagebox", &error);
  if (!window) {
    std::fprintf(stderr, "message box: %s\n", error.c_str());
    return;
  }
  toolkit::HostWindow host(*window, owner_);
  host.SetPlacementOffset(offset_x_, offset_y_);
  toolkit::ModalDialog dialog(*window);
  // The click handler runs inside the window's own event dispatch: it only ends the loop; the
  // window goes once the loop has returned.
  Attach(*window, [&dialog] { dialog.EndDialog(1); });
  host.RunModal(dialog);
  host.Destroy();
}

}  // namespace kivelo
