/*
 * Checks how messages travel from posting threads to the thread that owns a window, and what
 * becomes of the records they carry. A handler runs while the owner thread pumps, so the tests
 * post first, then pump or run a modal loop, and look at results after that. Three of the tests
 * attach Counted records and end by expecting a live count of zero, so a delivered record and a
 * dropped one must both be destroyed.
 */
#include "platform/message_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace kivelo::platform {
namespace {

// Counts live records, so a test sees that undelivered ones are freed.
struct Counted : MessageRecord {
  // Atomic because records are created on worker threads and destroyed on the test's thread.
  static inline std::atomic<int> live{0};
  explicit Counted(int v) : value(v) { ++live; }
  ~Counted() override { --live; }
  int value;
};

TEST(MessageWindowTest, MessagesFromManyThreadsArriveInOrderPerSender) {
  std::vector<std::pair<int, int>> got;
  MessageWindow window(
      [&](Message& m) { got.emplace_back(int(m.wparam), m.RecordAs<Counted>()->value); });
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while the thread runs; the worker gets a handle, and
    // the window object stays with its owner.
    threads.emplace_back([&, t, h = window.handle()] {
      for (int i = 0; i < kEach; ++i) h.Post(WM_USER + 1, t, std::make_unique<Counted>(i));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(got.empty()) << "delivery happens only on the owner thread's loop";
  ASSERT_TRUE(PumpMessagesUntil([&] { return got.size() == size_t(kThreads * kEach); }, 10000));
  std::vector<int> next(kThreads, 0);
  // Senders may interleave freely; next[t] holds the number due from sender t, so a lost, doubled
  // or reordered message shows up here.
  for (auto [t, i] : got) EXPECT_EQ(i, next[t]++);
  EXPECT_EQ(Counted::live.load(), 0);
}

TEST(MessageWindowTest, ADestroyedWindowDropsAndFreesItsMessages) {
  int delivered = 0;
  WindowHandle handle;
  {
    MessageWindow window([&](Message&) { ++delivered; });
    handle = window.handle();
    EXPECT_TRUE(handle.Post(WM_USER, 0, std::make_unique<Counted>(1)));
  }
  EXPECT_FALSE(handle.Post(WM_USER, 0, std::make_unique<Counted>(2)));
  // The predicate stays false, so this pumps for the full 50 ms and gives a leftover message its
  // chance to arrive.
  PumpMessagesUntil([] { return false; }, 50);
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(Counted::live.load(), 0);
  EXPECT_FALSE(WindowHandle().Post(WM_USER));
}

TEST(MessageWindowTest, TimersAndModalLoopsKeepDispatching) {
  ModalLoop modal;
  int ticks = 0;
  std::vector<int> seen;
  MessageWindow other([&](Message& m) { seen.push_back(int(m.wparam)); });
  MessageWindow window([&](Message& m) {
    if (m.id == WM_TIMER && ++ticks == 3) {
      window.KillTimer(7);
      modal.Quit();
    }
  });
  // A worker posts while the modal loop runs; the message is dispatched inside it.
  StartWorkerThread([h = other.handle()] { h.Post(WM_USER, 42); });
  window.SetTimer(7, 5);
  modal.Run();
  EXPECT_EQ(ticks, 3);
  // The worker may post after the third tick has ended the modal loop, so the message may still
  // need pumping.
  PumpMessagesUntil([&] { return !seen.empty(); }, 2000);
  EXPECT_EQ(seen, std::vector<int>{42});
}

TEST(MessageWindowTest, ThreadQueue) {
  ThreadMessageQueue queue;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) queue.Post(Message{WM_USER, i, std::make_unique<Counted>(i)});
  });
  for (int i = 0; i < 3; ++i) {
    Message m = queue.Get();
    EXPECT_EQ(m.wparam, i);
  }
  worker.join();
  Message none;
  EXPECT_FALSE(queue.Get(&none, 10));
  EXPECT_EQ(Counted::live.load(), 0);
}

}  // namespace
}  // namespace kivelo::platform
