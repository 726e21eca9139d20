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

}  // namespace
}  // namespace kivelo::platform
