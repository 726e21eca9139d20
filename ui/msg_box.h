// CMsgBox: the installer's own modal message box, in the dark style of the main window. A
// notice with one button, or a question whose confirming button ("继续安装") keeps the
// installation going and whose other button ("退出") ends it.
//
// Bound to the UI thread. Built on the caller's stack, run, read, destroyed.
#pragma once

#include <functional>
#include <string>

#include "platform/thread_checker.h"

namespace kivelo {
namespace toolkit {
class HostWindow;
class UiContext;
class UiWindow;
}  // namespace toolkit

enum MsgBoxMode : int {
  kMsgBoxNotice = 0,    // one button, "确定"
  kMsgBoxQuestion = 1,  // "退出" and "继续安装"
};

enum MsgBoxResult : int {
  kMsgBoxQuit = 0,
  kMsgBoxConfirm = 1,
};

class CMsgBox {
 public:
  // `owner` may be null (the start-up notice). The title is kept but shown nowhere: the
  // layout has no place for it.
  CMsgBox(toolkit::HostWindow* owner, std::u16string title, std::u16string message, int mode);

  // Shows the box modally over its owner and returns when it is closed; the owner's messages
  // keep being dispatched meanwhile. Read result() afterwards. When the layout cannot be
  // loaded the box is not shown and the result keeps its initial value.
  void DoModal(toolkit::UiContext& context);
  // A box without owner shows this far from the centre of the screen (kept on it).
  void SetScreenOffset(int dx, int dy) {
    offset_x_ = dx;
    offset_y_ = dy;
  }

  // 1 when the confirming button ended the box, 0 when the quitting one did; closed any other
  // way it stays at its initial value: 1 for a notice, 0 for a question.
  int result() const { return result_; }
  const std::u16string& title() const { return title_; }

  // The box's own logic on a loaded "LAYOUT:xml_messagebox" window: picks the pages of the
  // mode, places the message and routes the buttons. `end` is called once a button ended the
  // box (DoModal closes the window there). Used by DoModal, and headless by tests.
  void Attach(toolkit::UiWindow& window, std::function<void()> end);

 private:
  void OnButton(int result);

  toolkit::HostWindow* owner_;
  std::u16string title_;
  std::u16string message_;
  int mode_;
  int result_;
  int offset_x_ = 0;
  int offset_y_ = 0;
  std::function<void()> end_;
  platform::ThreadChecker thread_{"CMsgBox"};
};

}  // namespace kivelo
