#include <glib.h>

#include "toolkit/timer.h"

namespace kivelo::toolkit {

struct Timer::Native {
  static gboolean Dispatch(gpointer data);

  GSource* source = nullptr;
  std::function<void()> tick;
};

Timer::Timer() : native_(std::make_unique<Native>()) {}

Timer::~Timer() { Stop(); }

bool Timer::running() const { return native_->source != nullptr; }

void Timer::Start(unsigned interval_ms, std::function<void()> tick) {
  Stop();
  native_->tick = std::move(tick);
  native_->source = g_timeout_source_new(interval_ms);
  g_source_set_callback(native_->source, &Native::Dispatch, native_.get(), nullptr);
  GMainContext* context = g_main_context_ref_thread_default();
  g_source_attach(native_->source, context);
  g_main_context_unref(context);
}

void Timer::Stop() {
  if (native_->source == nullptr) return;
  g_source_destroy(native_->source);
  g_source_unref(native_->source);
  native_->source = nullptr;
}

gboolean Timer::Native::Dispatch(gpointer data) {
  auto* native = static_cast<Native*>(data);
  GSource* current = native->source;
  // Hold the callback: the tick may restart the timer and replace it.
  std::function<void()> tick = native->tick;
  tick();
  // Stopped or restarted from inside: this source is already destroyed.
  return current == native->source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace kivelo::toolkit
