// The owner-thread check of the classes that belong to one thread. A class that says "Bound to
// the UI thread" holds a ThreadChecker and calls Check() at the top of its operations; a call
// from any other thread ends the process with a line naming the class, before it can touch
// state that thread does not own.
//
// The checks run in every build type, NDEBUG or not, when the build option
// KIVELO_THREAD_CHECKS is on (the default; each costs a call and one thread-id compare). With
// it off, Check() does nothing. Only thread_checker.cpp sees the option, so the class is the
// same for every user either way.
#pragma once

#include <atomic>
#include <thread>

namespace kivelo::platform {

class ThreadChecker {
 public:
  enum class Bind { kNow, kOnFirstUse };

  // `owner` names the class in the abort message; a literal, it must outlive the checker.
  explicit ThreadChecker(const char* owner, Bind bind = Bind::kNow);
  // A copy is a new object: unbound until its first check, wherever the original is bound (a
  // record built on one thread and handed to another).
  ThreadChecker(const ThreadChecker& other) : owner_(other.owner_) {}
  // Assignment changes the object's contents, not the thread it belongs to.
  ThreadChecker& operator=(const ThreadChecker& other) {
    owner_ = other.owner_;
    return *this;
  }

  // Ends the process unless called on the bound thread; binds an unbound checker to the
  // calling thread.
  void Check() const;
  // True on the bound thread (binding an unbound checker); always true with the checks off.
  bool CalledOnOwner() const;
  // The next check binds again (an object handed to another thread for the rest of its life).
  void Detach() { thread_.store(std::thread::id(), std::memory_order_relaxed); }

  // Whether this build checks (KIVELO_THREAD_CHECKS).
  static bool Enabled();

 private:
  const char* owner_;
  mutable std::atomic<std::thread::id> thread_{};
};

}  // namespace kivelo::platform
