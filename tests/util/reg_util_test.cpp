/*
 * Checks the registry string helpers and key opening against the platform registry calls beneath
 * them. Values are written through one layer and read through the other, so that the stored form
 * is tested as well as the round trip. The remaining cases cover the length limit, embedded nulls,
 * other value types and missing keys.
 */
#include "util/reg_util.h"

#include <gtest/gtest.h>

namespace kivelo {
namespace {

using platform::RegStringValue;

TEST(RegUtilTest, StringsAreStoredWithoutTerminatorAndReadUpToTheFirstNull) {
  ASSERT_TRUE(WriteUserRegString(u"SOFTWARE\\kivelo", u"installDir", u"C:\\Kivelo"));
  platform::RegValue v;
  ASSERT_EQ(platform::RegGetValue(RegRoot::kCurrentUser, u"SOFTWARE\\kivelo", u"installDir", &v),
            platform::RegStatus::kOk);
  EXPECT_EQ(v.type, platform::kRegSz);
  // Nine characters of two bytes each; a stored terminator would make it 20 bytes.
  EXPECT_EQ(v.data.size(), 2u * 9);
  EXPECT_EQ(ReadRegStringAt(RegRoot::kCurrentUser, u"SOFTWARE\\kivelo", u"installDir"),
            u"C:\\Kivelo");

  struct Case {
    std::u16string stored;
    std::u16string read;
  };
  // The limit is 260 characters including the terminator. A longer value reads as empty, not cut
  // short, while a null inside ends the string early.
  const Case cases[] = {
      {std::u16string(259, u'x'), std::u16string(259, u'x')},  // fills the buffer exactly
      {std::u16string(260, u'x'), u""},                        // one too long
      {std::u16string(300, u'x'), u""},
      {std::u16string(u"ab\0cd", 5), u"ab"},
      {std::u16string(u"ab\0", 3), u"ab"},
  };
  for (const auto& c : cases) {
    platform::RegSetValue(RegRoot::kCurrentUser, u"SOFTWARE\\t", u"v", RegStringValue(c.stored));
    EXPECT_EQ(ReadRegStringAt(RegRoot::kCurrentUser, u"SOFTWARE\\t", u"v"), c.read)
        << c.stored.size();
  }
  // The type is not examined: a DWORD reads as its bytes.
  platform::RegSetValue(RegRoot::kCurrentUser, u"SOFTWARE\\t", u"d", platform::RegDwordValue(0x41));
  // The bytes 41 00 00 00 form the character "A" followed by a null, where reading stops.
  EXPECT_EQ(ReadRegStringAt(RegRoot::kCurrentUser, u"SOFTWARE\\t", u"d"), u"A");
  EXPECT_EQ(ReadRegStringAt(RegRoot::kCurrentUser, u"SOFTWARE\\none", u"v"), u"");
}

TEST(RegUtilTest, OpenRegKeyCreatesOnlyWhenAsked) {
  // A real registry outlives the test process (under Windows): start from no key.
  platform::RegDeleteTree(RegRoot::kLocalMachine, u"SOFTWARE\\k");
  EXPECT_FALSE(OpenRegKey(RegRoot::kLocalMachine, u"SOFTWARE\\k", false));
  auto key = OpenRegKey(RegRoot::kLocalMachine, u"SOFTWARE\\k", true);
  ASSERT_TRUE(key);
  EXPECT_TRUE(OpenRegKey(RegRoot::kLocalMachine, u"SOFTWARE\\k", false));
  // Seen from the 64-bit view, the key lies under WOW6432Node, so OpenRegKey works in the 32-bit
  // view.
  EXPECT_TRUE(platform::RegKeyExists(RegRoot::kLocalMachine, u"SOFTWARE\\WOW6432Node\\k",
                                     platform::RegView::k64));
}

}  // namespace
}  // namespace kivelo
