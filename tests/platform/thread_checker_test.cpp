#include "platform/thread_checker.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/message_window.h"

namespace kivelo::platform {
namespace {

// The answer of `checker` asked on a thread of its own.
bool OnOtherThread(const ThreadChecker& checker) {
  bool owner = true;
  std::thread([&] { owner = checker.CalledOnOwner(); }).join();
  return owner;
}

class ThreadCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ThreadChecker::Enabled()) GTEST_SKIP() << "built with KIVELO_THREAD_CHECKS=OFF";
    // The checks run on threads of their own: the death test's child must start afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(ThreadCheckerTest, BindsToCreatorOrFirstUser) {
  ThreadChecker now("Now");
  EXPECT_TRUE(now.CalledOnOwner());
  EXPECT_FALSE(OnOtherThread(now));

  // Bound to whichever thread checks first; afterwards this one is a stranger.
  ThreadChecker later("Later", ThreadChecker::Bind::kOnFirstUse);
  EXPECT_TRUE(OnOtherThread(later));
  EXPECT_FALSE(later.CalledOnOwner());

  // A copy starts unbound (a record handed to another thread); assignment keeps the binding.
  ThreadChecker copy(now);
  EXPECT_TRUE(OnOtherThread(copy));
  EXPECT_FALSE(copy.CalledOnOwner());
  ThreadChecker assigned("Assigned");
  assigned = later;
  EXPECT_TRUE(assigned.CalledOnOwner());

  // Detached, the next user binds it.
  now.Detach();
  EXPECT_TRUE(OnOtherThread(now));
  EXPECT_FALSE(now.CalledOnOwner());
}

TEST_F(ThreadCheckerTest, WrongThreadEndsTheProcessNamingTheClass) {
  EXPECT_DEATH(
      {
        ThreadChecker checker("SomeOwnerClass");
        std::thread([&] { checker.Check(); }).join();
      },
      "SomeOwnerClass used on thread");
  // A real owner: a message window's timers belong to the thread that made it.
  EXPECT_DEATH(
      {
        MessageWindow window([](Message&) {});
        std::thread([&] { window.SetTimer(1, 1000); }).join();
      },
      "MessageWindow used on thread");
}

}  // namespace
}  // namespace kivelo::platform
