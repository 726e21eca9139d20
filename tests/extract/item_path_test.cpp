/*
 * Checks two rules on text alone: how an item's stored name is split into components, and whether
 * a link's target resolves to a place under the extraction root. Both tests walk a table and print
 * the offending string when a case fails.
 */
#include "extract/item_path.h"

#include <gtest/gtest.h>

namespace kivelo {
namespace {

TEST(ItemPathTest, SplitsSafePathsAndRejectsEscapes) {
  struct Case {
    const char* stored;
    // std::nullopt means the name is refused; an empty list is an accepted name that adds no
    // component, as "." does.
    std::optional<std::vector<std::string>> parts;
  };
  const Case cases[] = {
      {"a.txt", std::vector<std::string>{"a.txt"}},
      {"dir/sub/a.txt", std::vector<std::string>{"dir", "sub", "a.txt"}},
      {"dir\\sub\\a.txt", std::vector<std::string>{"dir", "sub", "a.txt"}},
      {"./dir//a.txt", std::vector<std::string>{"dir", "a.txt"}},
      {"dir/", std::vector<std::string>{"dir"}},
      {"..a/b..", std::vector<std::string>{"..a", "b.."}},
      {"中文目录/壁纸.txt", std::vector<std::string>{"中文目录", "壁纸.txt"}},
      {".", std::vector<std::string>{}},
      {"/etc/passwd", std::nullopt},
      {"\\windows\\a.dll", std::nullopt},
      {"C:\\a.txt", std::nullopt},
      {"c:a.txt", std::nullopt},
      {"../a.txt", std::nullopt},
      {"..\\a.txt", std::nullopt},
      {"dir/../../a.txt", std::nullopt},
      {"dir/..", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(SplitItemPath(c.stored, &why), c.parts) << c.stored;
    // A refusal must also fill in a reason; for accepted names the text is not checked.
    if (!c.parts) {
      EXPECT_FALSE(why.empty()) << c.stored;
    }
  }
}

TEST(ItemPathTest, LinkTargetsMustStayInside) {
  struct Case {
    std::vector<std::string> link;
    const char* target;
    bool inside;
  };
  // The target is resolved from the folder holding the link: for bin/l, ../lib/x.so lands on
  // lib/x.so, inside, while ../.. climbs one level above the root.
  const Case cases[] = {
      {{"l"}, "a.txt", true},         {{"l"}, ".", true},      {{"bin", "l"}, "../lib/x.so", true},
      {{"bin", "l"}, "../..", false}, {{"l"}, "..", false},    {{"l"}, "sub/../../x", false},
      {{"l"}, "/etc/passwd", false},  {{"l"}, "C:\\x", false}, {{"l"}, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinkTargetStaysInside(c.link, c.target), c.inside) << c.target;
  }
}

}  // namespace
}  // namespace kivelo
