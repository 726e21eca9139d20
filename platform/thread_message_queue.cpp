// The parts of the message-passing model that need nothing from the OS.
#include <chrono>
#include <condition_variable>
#include <deque>

#include "platform/message_window.h"
#include "platform/thread_checker.h"

namespace kivelo::platform {

// The mutex guards the queue alone; any thread may post, but one thread takes messages out, in
// posting order.
struct ThreadMessageQueue::Impl {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Message> queue;
  // The waiting side: the thread that first waits.
  ThreadChecker owner{"ThreadMessageQueue", ThreadChecker::Bind::kOnFirstUse};
};

ThreadMessageQueue::ThreadMessageQueue() : impl_(std::make_unique<Impl>()) {}
ThreadMessageQueue::~ThreadMessageQueue() = default;

void ThreadMessageQueue::Post(Message message) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->queue.push_back(std::move(message));
  }
  // Notifies after unlocking, so the woken thread does not run straight into a held mutex.
  impl_->ready.notify_one();
}

Message ThreadMessageQueue::Get() {
  impl_->owner.Check();
  std::unique_lock lock(impl_->mutex);
  // The predicate covers spurious wakeups and messages posted before the wait began.
  impl_->ready.wait(lock, [&] { return !impl_->queue.empty(); });
  Message m = std::move(impl_->queue.front());
  impl_->queue.pop_front();
  return m;
}

// A timeout of 0 polls. On false, *out is untouched.
bool ThreadMessageQueue::Get(Message* out, unsigned timeout_ms) {
  impl_->owner.Check();
  std::unique_lock lock(impl_->mutex);
  if (!impl_->ready.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return !impl_->queue.empty(); })) {
    return false;
  }
  *out = std::move(impl_->queue.front());
  impl_->queue.pop_front();
  return true;
}

// The thread is detached and cannot be joined, so the body must keep alive whatever it uses.
void StartWorkerThread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

}  // namespace kivelo::platform
