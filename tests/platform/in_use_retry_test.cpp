#include "platform/in_use_retry.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kivelo::platform {
namespace {

TEST(InUseRetryTest, PausesDoubleUpToTheLongestAndEndAtTheTotal) {
  const InUseRetrySettings settings{1000, 20, 300};
  const struct {
    Attempt last;
    int attempts;
    unsigned elapsed_ms;
    std::optional<unsigned> pause;
  } cases[] = {
      {Attempt::kDone, 1, 0, std::nullopt},
      {Attempt::kFailed, 1, 0, std::nullopt},  // another failure is not tried again
      {Attempt::kInUse, 1, 0, 20},
      {Attempt::kInUse, 2, 20, 40},
      {Attempt::kInUse, 4, 140, 160},
      {Attempt::kInUse, 5, 300, 300},   // 320 capped
      {Attempt::kInUse, 40, 600, 300},  // no overflow however many attempts
      {Attempt::kInUse, 9, 900, 100},   // the last pause ends at the total
      {Attempt::kInUse, 10, 1000, std::nullopt},
      {Attempt::kInUse, 10, 5000, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PauseBeforeNextAttempt(c.last, c.attempts, c.elapsed_ms, settings), c.pause)
        << c.attempts << " attempts, " << c.elapsed_ms << " ms";
  }
}

class InUseRetryRunTest : public ::testing::Test {
 protected:
  void SetUp() override { SetInUseRetrySettings({300, 10, 50}); }
  void TearDown() override { SetInUseRetrySettings({}); }
};

TEST_F(InUseRetryRunTest, RetriesOnlyWhileInUseAndForABoundedTime) {
  const struct {
    const char* name;
    int in_use_first;  // attempts in use before the end
    Attempt end;       // how the attempt after those ends
    Attempt result;
    int attempts;  // 0: as many as the total allows (checked by time)
  } cases[] = {
      {"done at once", 0, Attempt::kDone, Attempt::kDone, 1},
      {"released after three tries", 3, Attempt::kDone, Attempt::kDone, 4},
      {"another failure is final", 0, Attempt::kFailed, Attempt::kFailed, 1},
      {"in use, then another failure", 2, Attempt::kFailed, Attempt::kFailed, 3},
      {"never released", 1000000, Attempt::kDone, Attempt::kInUse, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int made = 0;
    const auto start = std::chrono::steady_clock::now();
    Attempt result =
        RetryWhileInUse([&] { return made++ < c.in_use_first ? Attempt::kInUse : c.end; });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result, c.result);
    if (c.attempts > 0) {
      EXPECT_EQ(made, c.attempts);
    } else {
      EXPECT_GE(took, std::chrono::milliseconds(300));
      EXPECT_LT(took, std::chrono::milliseconds(2000));
      EXPECT_GT(made, 3);
    }
  }
}

}  // namespace
}  // namespace kivelo::platform
