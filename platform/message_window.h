// Message windows, thread message queues, timers, modal loops and worker threads: the
// message-passing model the engine and the windows are written against.
//
// A message window belongs to the thread that creates it and is bound to that thread's message
// loop (Linux: its default GLib main context; Windows: its message queue). Posting from any
// thread queues the message for that loop, so delivery is ordered per window and always runs
// on the owner thread. A message's record travels with single ownership: the window procedure
// receives it, and a message that is never delivered (the window is gone) still frees its
// record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kivelo::platform {

// The Windows headers define these two as macros of the same values; the names stay usable
// either way.
#pragma push_macro("WM_TIMER")
#pragma push_macro("WM_USER")
#undef WM_TIMER
#undef WM_USER
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_USER = 0x0400;
#pragma pop_macro("WM_USER")
#pragma pop_macro("WM_TIMER")

// Base of the heap records that messages carry.
class MessageRecord {
 public:
  virtual ~MessageRecord() = default;
};

// A record holding one value (a text, a list): `ValueRecord<std::u16string>`.
template <typename T>
class ValueRecord : public MessageRecord {
 public:
  explicit ValueRecord(T v) : value(std::move(v)) {}
  T value;
};

struct Message {
  uint32_t id = 0;
  int64_t wparam = 0;
  std::unique_ptr<MessageRecord> record;

  // The record as its real type, or null when there is none or it is of another type.
  template <typename T>
  T* RecordAs() const {
    return dynamic_cast<T*>(record.get());
  }
};

namespace detail {
struct WindowState;
}

// A copyable, thread-safe handle to a message window; posting to a destroyed window (or
// through an empty handle) fails and frees the record.
class WindowHandle {
 public:
  WindowHandle() = default;
  explicit operator bool() const { return state_ != nullptr; }
  bool Post(uint32_t id, int64_t wparam = 0, std::unique_ptr<MessageRecord> record = nullptr) const;
  bool Post(Message message) const;
  bool operator==(const WindowHandle& other) const { return state_ == other.state_; }

 private:
  friend class MessageWindow;
  explicit WindowHandle(std::shared_ptr<detail::WindowState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::WindowState> state_;
};

// Bound to the thread that creates it (and to that thread's message loop).
class MessageWindow {
 public:
  using Procedure = std::function<void(Message&)>;

  explicit MessageWindow(Procedure procedure);
  ~MessageWindow();  // destroys the window: pending and later messages are dropped
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  WindowHandle handle() const { return WindowHandle(state_); }
  bool Post(uint32_t id, int64_t wparam = 0,
            std::unique_ptr<MessageRecord> record = nullptr) const {
    return handle().Post(id, wparam, std::move(record));
  }

  // Window timers: WM_TIMER with wparam = `timer_id` every `interval_ms`, until killed or the
  // window is destroyed. Setting an existing id restarts it. Owner thread only.
  void SetTimer(uint32_t timer_id, unsigned interval_ms);
  void KillTimer(uint32_t timer_id);

 private:
  std::shared_ptr<detail::WindowState> state_;
};

// A worker thread's own message queue (thread messages). Any thread posts; the owner waits.
class ThreadMessageQueue {
 public:
  ThreadMessageQueue();
  ~ThreadMessageQueue();
  ThreadMessageQueue(const ThreadMessageQueue&) = delete;
  ThreadMessageQueue& operator=(const ThreadMessageQueue&) = delete;

  void Post(Message message);
  // Blocks until a message arrives.
  Message Get();
  // Waits at most `timeout_ms`; false when nothing arrived.
  bool Get(Message* out, unsigned timeout_ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A nested run of the calling thread's message loop: everything else keeps being
// dispatched while it runs (a modal box). Bound to the thread that creates it.
class ModalLoop {
 public:
  ModalLoop();
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

  void Run();   // returns after Quit
  void Quit();  // from the loop's own thread (a message or timer handled inside it)

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts a worker thread that is never joined: the process may end while it runs.
void StartWorkerThread(std::function<void()> body);

// Dispatches pending events of the calling thread's message loop until `done` returns true
// or `timeout_ms` passes; true when `done` held. For tests and tools that play the main
// window's part without a toolkit.
bool PumpMessagesUntil(const std::function<bool()>& done, unsigned timeout_ms);

}  // namespace kivelo::platform
