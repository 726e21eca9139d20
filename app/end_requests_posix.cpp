#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <utility>
#include <vector>

#include "app/end_requests.h"
#include "platform/thread_checker.h"

namespace kivelo {

// GLib's signal sources: its handler only notes the signal and wakes the context; `end` runs
// when the owner's loop dispatches the source.
struct EndRequestWatch::Impl {
  std::function<void()> end;
  std::vector<std::pair<int, GSource*>> sources;
  platform::ThreadChecker owner{"EndRequestWatch"};

  // The signals get their default action back: a second one while the face ends ends the
  // process at once.
  void StopWatching() {
    for (auto& [signum, source] : sources) {
      g_source_destroy(source);
      g_source_unref(source);
      struct sigaction action {};
      action.sa_handler = SIG_DFL;
      sigemptyset(&action.sa_mask);
      sigaction(signum, &action, nullptr);
    }
    sources.clear();
  }

  static gboolean OnSignal(gpointer data) {
    Impl& self = *static_cast<Impl*>(data);
    self.owner.Check();
    self.StopWatching();
    if (auto end = std::move(self.end)) end();
    return G_SOURCE_REMOVE;
  }
};

EndRequestWatch::EndRequestWatch(std::function<void()> end, std::function<void()> /*end_now*/)
    : impl_(std::make_unique<Impl>()) {
  impl_->end = std::move(end);
  GMainContext* context = g_main_context_ref_thread_default();
  for (int signum : {SIGTERM, SIGINT}) {
    struct sigaction current {};
    if (sigaction(signum, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    GSource* source = g_unix_signal_source_new(signum);
    g_source_set_callback(source, &Impl::OnSignal, impl_.get(), nullptr);
    g_source_attach(source, context);
    impl_->sources.emplace_back(signum, source);
  }
  g_main_context_unref(context);
}

EndRequestWatch::~EndRequestWatch() {
  impl_->owner.Check();
  impl_->StopWatching();
}

}  // namespace kivelo
