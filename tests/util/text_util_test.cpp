/*
 * Checks exact results of the text helpers for paths, splitting, number reading, UTF conversion
 * and GUID text. The path, split and number tests walk tables of inputs and expected results,
 * naming the input of a failing row while the remaining rows still run. The tests share no state,
 * so a new case is usually one more row.
 */
#include "util/text_util.h"

#include <gtest/gtest.h>

#include <regex>

namespace kivelo {
namespace {

TEST(TextUtilTest, PathTexts) {
  struct Case {
    // One table can drive several helpers because each has this same signature; a helper with
    // other parameters needs its own test.
    std::u16string (*fn)(std::u16string_view);
    std::u16string in, out;
  };
  const Case cases[] = {
      {AddBackslash, u"C:\\a", u"C:\\a\\"},
      {AddBackslash, u"C:\\a\\", u"C:\\a\\"},
      {AddBackslash, u"", u""},
      {StripBackslash, u"C:\\a\\\\", u"C:\\a\\"},
      {StripBackslash, u"C:\\a/", u"C:\\a/"},
      {StripSlash, u"C:/a/", u"C:/a"},
      {ToBackslashes, u"C:/x/y", u"C:\\x\\y"},
      {NormalizeDirPath, u"C:/x/y/", u"C:\\x\\y"},
      {NormalizeDirPath, u"C:\\x\\", u"C:\\x"},
      {NormalizeDirPath, u"C:\\x\\/", u"C:\\x\\"},  // one separator only
      {NormalizeDirPath, u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << WideToUtf8(c.in);
}

TEST(TextUtilTest, SplitText) {
  using List = std::vector<std::u16string>;
  struct Case {
    std::u16string text, sep;
    List pieces;
  };
  // A separator at the very end adds no empty piece, while a leading or doubled one does. An empty
  // separator gives the whole text back.
  const Case cases[] = {
      {u"", u",", {}},
      {u"a,b", u"", {u"a,b"}},
      {u"a,,b", u",", {u"a", u"", u"b"}},
      {u",a", u",", {u"", u"a"}},
      {u"a,", u",", {u"a"}},
      {u" a , b ", u",", {u" a ", u" b "}},
      {u"Starter.exe", u",", {u"Starter.exe"}},
      {u"a::b::", u"::", {u"a", u"b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitText(c.text, c.sep), c.pieces) << WideToUtf8(c.text);
}

TEST(TextUtilTest, LeadingNumbersReadAsTheRuntimeDoes) {
  struct Case {
    const char* text;
    int64_t value;
  };
  const Case cases[] = {
      {"", 0},
      {"x1", 0},
      {"  42abc", 42},
      {"-7", -7},
      {"+8", 8},
      {"3000000000", 3000000000LL},
      {"\t\n12", 12},
      {"- 1", 0},
      {"2.0.7.3", 2},
      {"99999999999999999999", INT64_MAX},
      {"-99999999999999999999", INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeadingInt64(std::string_view(c.text)), c.value) << c.text;
    EXPECT_EQ(LeadingInt64(Utf8ToWide(c.text)), c.value) << c.text;
  }
  EXPECT_EQ(LeadingInt32(u"3000000000"), INT32_MAX);
  EXPECT_EQ(LeadingInt32(u"10"), 10);
}

TEST(TextUtilTest, Conversions) {
  EXPECT_EQ(WideToUtf8(u"奇乐奇乐"), "奇乐奇乐");
  EXPECT_EQ(Utf8ToWide("奇乐 kivelo"), u"奇乐 kivelo");
  // The explicit length 5 puts the null and "cd" into the input; without it the string would
  // already end at "ab".
  EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), u"ab");  // an embedded null ends the text
  EXPECT_EQ(WideToUtf8(std::u16string(u"ab\0cd", 5)), "ab");
  // The literal is split because a "b" right after \xFF would be read as one more hex digit.
  EXPECT_EQ(Utf8ToWide("a\xFF"
                       "b"),
            u"a\uFFFDb");
  EXPECT_EQ(WideToUtf8(std::u16string{u'a', char16_t(0xDC00)}), "a\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf8(u"😀"), "😀");
}

TEST(TextUtilTest, GuidText) {
  std::u16string a = NewGuidText(), b = NewGuidText();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 38u);
  EXPECT_TRUE(std::regex_match(
      WideToUtf8(a),
      std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")))
      << WideToUtf8(a);
}

}  // namespace
}  // namespace kivelo
