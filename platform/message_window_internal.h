// The part of a message window that both backends share: the queue of posted messages and its
// hand-over to the window's procedure, one message at a time on the owner thread. Each
// backend's detail::WindowState holds one and adds how the owner's loop is woken
// (linux/message_window_glib.cpp, win/message_window_win.cpp). Internal to the platform layer.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/message_window.h"
#include "platform/thread_checker.h"

namespace kivelo::platform::detail {

class WindowQueue {
 public:
  explicit WindowQueue(MessageWindow::Procedure procedure) : procedure_(std::move(procedure)) {}

  // Any thread. Queues the message and, under the same lock, calls `wake` to have the owner's
  // loop deliver it. False, with the message and its record freed here, once Close has run or
  // when `wake` fails.
  bool Post(Message message, const std::function<bool()>& wake);

  // Owner thread, from the backend's delivery: hands the oldest queued message to the
  // procedure. `more`, when given, learns under the lock whether messages still wait after it.
  // It may recurse (a modal loop inside the procedure keeps delivering); the order holds.
  void DeliverNext(const std::function<void(bool more)>& more = {});

  // A message that is not queued (a timer's tick) to the procedure; false, and nothing
  // delivered, once the window is being destroyed.
  bool Deliver(Message& message);

  // Owner thread, from the window's destructor: pending messages (and their records) are freed
  // and later posts fail. `release` runs under the lock: there the backend drops what posts
  // wake, so that no post uses it afterwards.
  void Close(const std::function<void()>& release);

  ThreadChecker& owner() { return owner_; }

 private:
  ThreadChecker owner_{"MessageWindow"};
  MessageWindow::Procedure procedure_;
  std::atomic<bool> alive_{true};
  // Everything that crosses threads goes through this mutex rather than through the system's
  // own locks, so that thread checkers see the hand-over.
  std::mutex mutex_;
  std::deque<Message> queue_;
  bool closed_ = false;
};

}  // namespace kivelo::platform::detail
