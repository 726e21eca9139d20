#include "platform/command_line.h"

#include <gtest/gtest.h>

#include "platform/utf.h"

namespace kivelo::platform {
namespace {

TEST(CommandLineTest, WindowsArgumentRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"\"C:\\Program Files\\a.exe\" install", {u"C:\\Program Files\\a.exe", u"install"}},
      {u"C:\\a\\b.exe  x\ty ", {u"C:\\a\\b.exe", u"x", u"y"}},
      {u"\"C:\\dir\\\"x y", {u"C:\\dir\\x", u"y"}},  // no escapes in the program name
      {u"p /S /D=C:\\Program Files\\K", {u"p", u"/S", u"/D=C:\\Program", u"Files\\K"}},
      {u"p \"a b\" c\"d e\"f", {u"p", u"a b", u"cd ef"}},
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},        // 2n+1 backslashes: n and a quote
      {u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},    // 2n backslashes: n, the quote closes
      {u"p a\\b\\\\c", {u"p", u"a\\b\\\\c"}},      // backslashes alone are literal
      {u"p \"a\"\"b\" c", {u"p", u"a\"b", u"c"}},  // doubled quote inside quotes
      {u"p \"\"", {u"p", u""}},
      {u"", {u""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.line), c.args) << ToUtf8(c.line);
  }
}

// Whatever the arguments hold, the built line parses back to exactly them.
TEST(CommandLineTest, BuiltLinesParseBackToTheirArguments) {
  const std::vector<std::vector<std::u16string>> cases = {
      {u"install"},
      {u"a b", u"", u"tab\there"},
      {u"C:\\Old\" --evil \"x", u"uninstall"},
      {u"ends with \\", u"\\\\server\\share\\", u"\\\"", u"a\\\\\"b"},
      {u"\"", u"\"\"", u"x\"\"y"},
      {u"奇乐 壁纸", u"line\nbreak"},
      {},
  };
  for (const auto& args : cases) {
    std::optional<std::u16string> line = BuildCommandLine(u"C:\\Program Files\\k.exe", args);
    ASSERT_TRUE(line);
    std::vector<std::u16string> expected = {u"C:\\Program Files\\k.exe"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(ParseCommandLine(*line), expected) << ToUtf8(*line);
  }
  EXPECT_EQ(BuildCommandLine(u"C:\\k.exe", {u"install", u"a b"}), u"\"C:\\k.exe\" install \"a b\"");
  // A program name cannot hold a quotation mark: nothing is built rather than a wrong program.
  EXPECT_FALSE(BuildCommandLine(u"C:\\Old\" --evil \"x\\k.exe", {u"uninstall"}));
}

TEST(CommandLineTest, RawTailAndProgramNameReplacement) {
  // A setup reads its own raw line: "/D=" comes last, blanks and all, unquoted.
  EXPECT_EQ(BuildCommandLine(u"C:\\t\\setup.exe", {u"/S"}, u"/D=C:\\My  Games\\A"),
            u"\"C:\\t\\setup.exe\" /S /D=C:\\My  Games\\A");
  EXPECT_EQ(ReplaceProgramName(u"C:\\a b\\p.exe", u"\"x y\" /S /D=C:\\My  Games"),
            u"\"C:\\a b\\p.exe\" /S /D=C:\\My  Games");
  EXPECT_EQ(ReplaceProgramName(u"C:\\p.exe", u"x"), u"\"C:\\p.exe\"");
}

}  // namespace
}  // namespace kivelo::platform
