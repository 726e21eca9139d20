// Message windows on the GLib main loop: a window is a source on its owner thread's default
// context, made ready by a post and delivering one queued message per dispatch; timers are
// GLib timeouts and a modal loop is a nested GMainLoop.
#include <glib.h>

#include <map>
#include <utility>

#include "platform/message_window.h"
#include "platform/message_window_internal.h"
#include "platform/thread_checker.h"

namespace kivelo::platform {
namespace detail {

struct WindowState {
  explicit WindowState(MessageWindow::Procedure procedure) : queue(std::move(procedure)) {}

  GMainContext* context = nullptr;
  WindowQueue queue;
  std::map<uint32_t, GSource*> timers;  // owner thread only
  // The source that delivers the queued messages: ready while messages wait. Used under the
  // queue's lock; null once the window is destroyed.
  GSource* delivery = nullptr;

  ~WindowState() {
    if (context) g_main_context_unref(context);
  }
};

}  // namespace detail

namespace {

using detail::WindowState;

// The window's delivery source: ready while messages wait. It hands over one message per
// dispatch and may recurse, so a modal loop inside a window procedure keeps delivering to the
// same window; the queue keeps the order.
struct DeliverySource {
  GSource source;
  WindowState* window;  // outlives the source: the window destroys the source first
};

gboolean DispatchDelivery(GSource* source, GSourceFunc, gpointer) {
  WindowState* window = reinterpret_cast<DeliverySource*>(source)->window;
  window->queue.DeliverNext(
      [source](bool more) { g_source_set_ready_time(source, more ? 0 : -1); });
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kDeliveryFuncs = {nullptr, nullptr, DispatchDelivery, nullptr, nullptr, nullptr};

struct TimerTick {
  std::weak_ptr<WindowState> window;
  uint32_t id;
};

gboolean Tick(gpointer data) {
  auto* t = static_cast<TimerTick*>(data);
  auto window = t->window.lock();
  Message m{WM_TIMER, int64_t(t->id), nullptr};
  return window && window->queue.Deliver(m) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void FreeTick(gpointer data) { delete static_cast<TimerTick*>(data); }

}  // namespace

bool WindowHandle::Post(Message message) const {
  // Queued and the owner's context woken. (Invoking a closure on the context instead would run
  // it on this thread when no loop runs there.)
  return state_ && state_->queue.Post(std::move(message), [this] {
    g_source_set_ready_time(state_->delivery, 0);
    return true;
  });
}

MessageWindow::MessageWindow(Procedure procedure)
    : state_(std::make_shared<WindowState>(std::move(procedure))) {
  state_->context = g_main_context_ref_thread_default();
  GSource* source = g_source_new(&kDeliveryFuncs, sizeof(DeliverySource));
  reinterpret_cast<DeliverySource*>(source)->window = state_.get();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(source, TRUE);
  g_source_set_ready_time(source, -1);
  g_source_attach(source, state_->context);
  state_->delivery = source;
}

MessageWindow::~MessageWindow() {
  GSource* delivery = nullptr;
  state_->queue.Close([&] { delivery = std::exchange(state_->delivery, nullptr); });
  g_source_destroy(delivery);
  g_source_unref(delivery);
  for (auto& [id, source] : state_->timers) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  state_->timers.clear();
}

void MessageWindow::SetTimer(uint32_t timer_id, unsigned interval_ms) {
  state_->queue.owner().Check();
  KillTimer(timer_id);
  GSource* source = g_timeout_source_new(interval_ms);
  g_source_set_callback(source, Tick, new TimerTick{state_, timer_id}, FreeTick);
  g_source_attach(source, state_->context);
  state_->timers[timer_id] = source;
}

void MessageWindow::KillTimer(uint32_t timer_id) {
  state_->queue.owner().Check();
  auto it = state_->timers.find(timer_id);
  if (it == state_->timers.end()) return;
  g_source_destroy(it->second);
  g_source_unref(it->second);
  state_->timers.erase(it);
}

struct ModalLoop::Impl {
  GMainLoop* loop = nullptr;
  ThreadChecker owner{"ModalLoop"};
};

ModalLoop::ModalLoop() : impl_(std::make_unique<Impl>()) {
  GMainContext* context = g_main_context_ref_thread_default();
  impl_->loop = g_main_loop_new(context, FALSE);
  g_main_context_unref(context);
}

ModalLoop::~ModalLoop() { g_main_loop_unref(impl_->loop); }

void ModalLoop::Run() {
  impl_->owner.Check();
  g_main_loop_run(impl_->loop);
}

void ModalLoop::Quit() {
  impl_->owner.Check();
  g_main_loop_quit(impl_->loop);
}

bool PumpMessagesUntil(const std::function<bool()>& done, unsigned timeout_ms) {
  GMainContext* context = g_main_context_ref_thread_default();
  // The deadline is a source of its own, so the loop sleeps until a message or the deadline
  // wakes it; nothing polls.
  bool expired = false;
  GSource* deadline = g_timeout_source_new(timeout_ms);
  g_source_set_callback(
      deadline,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  g_source_attach(deadline, context);
  bool ok = done();
  while (!ok && !expired) {
    g_main_context_iteration(context, TRUE);
    ok = done();
  }
  g_source_destroy(deadline);
  g_source_unref(deadline);
  g_main_context_unref(context);
  return ok;
}

}  // namespace kivelo::platform
