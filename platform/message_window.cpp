// What a message window does the same on every host: its queue (message_window_internal.h)
// and the posting shorthand.
#include "platform/message_window.h"

#include "platform/message_window_internal.h"

namespace kivelo::platform {

bool WindowHandle::Post(uint32_t id, int64_t wparam, std::unique_ptr<MessageRecord> record) const {
  return Post(Message{id, wparam, std::move(record)});
}

namespace detail {

bool WindowQueue::Post(Message message, const std::function<bool()>& wake) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;  // the record is freed here
  queue_.push_back(std::move(message));
  if (wake()) return true;
  queue_.pop_back();
  return false;
}

void WindowQueue::DeliverNext(const std::function<void(bool more)>& more) {
  Message message;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      if (more) more(false);
      return;
    }
    message = std::move(queue_.front());
    queue_.pop_front();
    if (more) more(!queue_.empty());
  }
  owner_.Check();
  if (alive_.load()) procedure_(message);
}

bool WindowQueue::Deliver(Message& message) {
  if (!alive_.load()) return false;
  procedure_(message);
  return true;
}

void WindowQueue::Close(const std::function<void()>& release) {
  owner_.Check();
  alive_ = false;
  std::lock_guard lock(mutex_);
  queue_.clear();
  closed_ = true;
  release();
}

}  // namespace detail
}  // namespace kivelo::platform
