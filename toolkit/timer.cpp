#include "toolkit/timer.h"

#include <glib.h>

namespace kivelo::toolkit {

void Timer::Start(unsigned interval_ms, std::function<void()> tick) {
  Stop();
  tick_ = std::move(tick);
  source_ = g_timeout_source_new(interval_ms);
  g_source_set_callback(source_, reinterpret_cast<GSourceFunc>(&Timer::Dispatch), this, nullptr);
  GMainContext* context = g_main_context_ref_thread_default();
  g_source_attach(source_, context);
  g_main_context_unref(context);
}

void Timer::Stop() {
  if (source_ == nullptr) return;
  g_source_destroy(source_);
  g_source_unref(source_);
  source_ = nullptr;
}

int Timer::Dispatch(void* self) {
  auto* timer = static_cast<Timer*>(self);
  GSource* current = timer->source_;
  // Hold the callback: the tick may restart the timer and replace tick_.
  std::function<void()> tick = timer->tick_;
  tick();
  // Stopped or restarted from inside: this source is already destroyed.
  return current == timer->source_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace kivelo::toolkit
