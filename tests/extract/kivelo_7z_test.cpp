/*
 * Calls the callbacks of a Kivelo7z directly, without any archive, and reads back what it posted
 * to a RecordingWindow. OnTotal comes before OnRatio, because the percentage is taken against that
 * total.
 */
#include "extract/kivelo_7z.h"

#include <gtest/gtest.h>

#include "tests/extract/recording_window.h"

namespace kivelo {
namespace {

TEST(Kivelo7zTest, PercentIsBytesWrittenOverTheTotal) {
  struct Case {
    uint64_t total;
    uint64_t produced;
    uint32_t percent;
  };
  // The percentage is rounded down and held at 100: 1 of 3 gives 33, and 2000 of 1000 gives 100. A
  // total of 0 gives 0.
  const Case cases[] = {
      {0, 0, 0},
      {0, 500, 0},
      {1000, 0, 0},
      {1000, 499, 49},
      {1000, 1000, 100},
      {1000, 2000, 100},
      {3, 1, 33},
      // Beyond 32 bits of bytes.
      {10'000'000'000ull, 5'000'000'000ull, 50},
  };
  for (const Case& c : cases) {
    test::RecordingWindow window;
    Kivelo7z sink(&window, u"main");
    sink.OnTotal(c.total, u"C:\\a.7z");
    // The consumed count (compressed bytes) plays no part.
    sink.OnRatio(/*consumed=*/1, c.produced);
    auto messages = window.Take();
    // The two calls together post exactly one message, even when the percentage is 0.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UM_UNZIP_PROGRESS);
    EXPECT_EQ(messages[0].value, c.percent) << c.produced << "/" << c.total;
    EXPECT_EQ(messages[0].text, u"main");
  }
}

TEST(Kivelo7zTest, FileMessagesCarryThePathAndEmptyTextAtTheEnd) {
  test::RecordingWindow window;
  Kivelo7z sink(&window, u"tag");
  sink.OnItemDone(u"C:\\dest\\a.txt", 5);
  sink.OnArchiveDone();
  auto messages = window.Take();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, UM_UNZIP_FILE);
  EXPECT_EQ(messages[0].text, u"C:\\dest\\a.txt");
  // The end uses the same message id as an item, so only the empty text tells them apart.
  EXPECT_EQ(messages[1].message, UM_UNZIP_FILE);
  EXPECT_EQ(messages[1].text, u"");
}

}  // namespace
}  // namespace kivelo
