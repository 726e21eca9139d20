/*
 * Remembers one thread id and compares it with the caller's on each check. An empty id means
 * unbound, and the first checking thread claims it.
 */
#include "platform/thread_checker.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#ifndef KIVELO_THREAD_CHECKS
#define KIVELO_THREAD_CHECKS 1
#endif

namespace kivelo::platform {

ThreadChecker::ThreadChecker(const char* owner, Bind bind)
    : owner_(owner), thread_(bind == Bind::kNow ? std::this_thread::get_id() : std::thread::id()) {}

bool ThreadChecker::Enabled() { return KIVELO_THREAD_CHECKS != 0; }

bool ThreadChecker::CalledOnOwner() const {
  if (!Enabled()) return true;
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id bound = thread_.load(std::memory_order_relaxed);
  if (bound == self) return true;
  // Unbound: the first caller takes it. Of two first calls at once (itself the fault), one fails.
  if (bound == std::thread::id()) {
    // The strong form matters: a weak exchange may fail spuriously, and Check would then abort a
    // rightful first caller.
    return thread_.compare_exchange_strong(bound, self, std::memory_order_relaxed);
  }
  return false;
}

// Relaxed loads suffice because only the id is compared; the check orders no other memory.
void ThreadChecker::Check() const {
  if (CalledOnOwner()) return;
  const std::thread::id bound = thread_.load(std::memory_order_relaxed);
  std::fprintf(stderr,
               "kivelo: %s used on thread %zx, but it belongs to thread %zx; ending the process\n",
               owner_, std::hash<std::thread::id>()(std::this_thread::get_id()),
               std::hash<std::thread::id>()(bound));
  // abort() need not flush streams, so the line is pushed out first.
  std::fflush(stderr);
  std::abort();
}

}  // namespace kivelo::platform
