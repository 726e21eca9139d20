#include "toolkit/modal_dialog.h"

#include "platform/message_window.h"

namespace kivelo::toolkit {

int ModalDialog::Run(const std::function<void()>& show, const std::function<void()>& hide) {
  if (!result_) {
    platform::ModalLoop loop;
    loop_ = &loop;
    if (show) show();
    // A handler run from `show` may already have ended the dialog; a quit before the loop
    // runs would be lost.
    if (!result_) loop.Run();
    loop_ = nullptr;
    if (hide) hide();
  }
  return *result_;
}

void ModalDialog::EndDialog(int code) {
  if (result_) return;
  result_ = code;
  if (loop_) loop_->Quit();
}

}  // namespace kivelo::toolkit
