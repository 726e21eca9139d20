// The test thread's loop on Linux: the thread's default GLib main context.
#include <glib.h>

#include "tests/toolkit/toolkit_fixture.h"

namespace kivelo::toolkit::test {

bool RunLoopUntil(const std::function<bool()>& done, unsigned timeout_ms) {
  GMainContext* context = g_main_context_ref_thread_default();
  // What is waited for changes only in the loop's own sources (timers, idles), so each blocking
  // iteration wakes on one of them or on the deadline's source.
  bool expired = false;
  GSource* deadline = g_timeout_source_new(timeout_ms);
  g_source_set_callback(
      deadline,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  g_source_attach(deadline, context);
  while (!done() && !expired) g_main_context_iteration(context, TRUE);
  g_source_destroy(deadline);
  g_source_unref(deadline);
  g_main_context_unref(context);
  return done();
}

}  // namespace kivelo::toolkit::test
