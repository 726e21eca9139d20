/*
 * Checks, without touching the disk, the two rules that keep archive items inside the destination.
 * SplitItemPath turns a stored name into its parts or refuses it with a reason, and
 * LinkTargetStaysInside judges a link's target from the link's own parts. Both tests run through
 * tables, so a new rule usually needs just a new row.
 */
#include "extract/item_path.h"

#include <gtest/gtest.h>

namespace kivelo {
namespace {

TEST(ItemPathTest, SplitsSafePathsAndRejectsEscapes) {
  struct Case {
    const char* stored;
    // No value means refused. An empty list is different: "." is accepted and names the root
    // itself.
    std::optional<std::vector<std::string>> parts;
  };
  const Case cases[] = {
      {"a.txt", std::vector<std::string>{"a.txt"}},
      {"dir/sub/a.txt", std::vector<std::string>{"dir", "sub", "a.txt"}},
      {"dir\\sub\\a.txt", std::vector<std::string>{"dir", "sub", "a.txt"}},
      {"./dir//a.txt", std::vector<std::string>{"dir", "a.txt"}},
      {"dir/", std::vector<std::string>{"dir"}},
      {"..a/b..c", std::vector<std::string>{"..a", "b..c"}},
      {".config/CONSOLE.txt", std::vector<std::string>{".config", "CONSOLE.txt"}},
      {"COM0/LPT10/xNUL", std::vector<std::string>{"COM0", "LPT10", "xNUL"}},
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
      // Names Windows takes for a device, whatever the case and extension.
      {"CON", std::nullopt},
      {"dir/nul.txt", std::nullopt},
      {"Aux .tar.gz", std::nullopt},
      {"prn", std::nullopt},
      {"com1.dll", std::nullopt},
      {"sub/LPT9", std::nullopt},
      {"COM\u00B9.txt", std::nullopt},
      {"CONOUT$", std::nullopt},
      // Names Windows shortens (two items would meet) or reads as a stream.
      {"a.", std::nullopt},
      {"dir./a.txt", std::nullopt},
      {"a ", std::nullopt},
      {"b..", std::nullopt},
      {"a:b", std::nullopt},
      {"dir/a.txt:stream", std::nullopt},
      {"a*b", std::nullopt},
      {"a?b", std::nullopt},
      {"a|b", std::nullopt},
      {"a\"b", std::nullopt},
      {"a<b>", std::nullopt},
      {"tab\there", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(SplitItemPath(c.stored, &why), c.parts) << c.stored;
    // The reason is required only on refusal; its wording is left open.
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
  // Targets count from the link's directory. From bin/l, "../lib/x.so" climbs to the root and
  // enters lib, so it stays inside, while "../.." climbs one level too far. "sub/../../x" is
  // refused because it passes above the root on the way.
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
