/*
 * Takes registry hives to their text form and back, and feeds the parser both regedit's own style
 * and broken input. The round-trip tests build a RegHive, serialize it, parse the text into a
 * second hive, compare the two and serialize again: the second text must equal the first. Root
 * names are passed to both directions and are not part of the paths stored in the hive. The last
 * test works on the hive alone and checks which keys belong to a subtree.
 */
#include "platform/reg_hive.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivelo::platform {
namespace {

// Builds a value from raw bytes, for data the typed helpers do not produce, such as a string of
// three bytes or a dword of two.
RegValue Bytes(uint32_t type, std::vector<uint8_t> data) { return RegValue{type, std::move(data)}; }

TEST(RegHiveTest, EveryValueKeepsTypeAndBytesThroughText) {
  std::vector<uint8_t> long_binary(200);
  // The cast wraps at 256, so entry 37 (259) is stored as 3 and the data covers high and low
  // bytes.
  for (size_t i = 0; i < long_binary.size(); ++i) long_binary[i] = uint8_t(i * 7);
  const std::vector<RegNamedValue> values = {
      {u"plain", RegStringValue(u"C:\\Program Files\\奇乐奇乐")},
      {u"quotes \"and\" \\slashes\\", RegStringValue(u"say \"hi\" \\")},
      {u"terminated", RegStringValue(std::u16string(u"abc") + u'\0')},
      {u"odd length", Bytes(kRegSz, {0x41, 0x00, 0x42})},
      {u"line break", RegStringValue(u"a\nb")},
      {u"lone surrogate", RegStringValue(std::u16string(1, char16_t(0xD800)))},
      {u"empty", RegStringValue(u"")},
      {u"", RegStringValue(u"default value")},
      {u"dword", RegDwordValue(0xDEADBEEF)},
      {u"short dword", Bytes(kRegDword, {1, 2})},
      {u"qword", Bytes(kRegQword, {1, 2, 3, 4, 5, 6, 7, 8})},
      {u"binary", Bytes(kRegBinary, long_binary)},
      {u"empty binary", Bytes(kRegBinary, {})},
      {u"expand", RegStringValue(u"%TEMP%\\x", kRegExpandSz)},
      {u"multi", RegStringValue(std::u16string(u"a\0b\0\0", 5), kRegMultiSz)},
      {u"odd type", Bytes(0x1234, {9})},
  };
  RegHive hive;
  hive.Create(u"SOFTWARE\\kivelo").values = values;
  std::string text = SerializeRegHive(hive, u"HKEY_CURRENT_USER");

  RegHive back;
  RegParseError error;
  ASSERT_TRUE(ParseRegHive(text, u"HKEY_CURRENT_USER", &back, &error))
      << "line " << error.line << ": " << error.message << "\n"
      << text;
  // The key was created as SOFTWARE\kivelo; finding it in another case shows that lookup folds
  // case.
  const RegHiveKey* key = back.Find(u"software\\KIVELO");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(key->values.size(), values.size());
  // Comparing by index also requires that the values come back in the order they were added.
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(key->values[i].name, values[i].name) << i;
    EXPECT_EQ(key->values[i].value, values[i].value) << "value " << i << "\n" << text;
  }
  // The installer's strings stay readable in the file.
  EXPECT_NE(text.find("\"plain\"=\"C:\\\\Program Files\\\\奇乐奇乐\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"dword\"=dword:deadbeef"), std::string::npos) << text;
  // A second pass must be a fixed point, or a hive's text would change with each load and save.
  EXPECT_EQ(SerializeRegHive(back, u"HKEY_CURRENT_USER"), text);
}

// Names come from outside (a program name from the manifest, a directory the user typed): any
// of them must come back from the text as it went in, and leave the text parseable.
TEST(RegHiveTest, EveryKeyAndValueNameSurvivesTheText) {
  std::vector<std::u16string> names = {
      u"line\nbreak",
      u"carriage\rreturn",
      std::u16string(u"nul\0inside", 10),
      u"quote\"",
      u"back\\slash\\",
      u"[brackets]",
      u"]",
      u"\\u0041 looks escaped",
      u"tab\tand\x7f delete",
      u"\"",
      u"奇乐 \U0001F600",
      std::u16string(1, char16_t(0xDC00)),
      std::u16string(u"high \xD800 alone"),
      u"trailing\r",
  };
  // And arbitrary units, the same every run.
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform. The
  // length is 1 to 9 units: the first seed gives 12345 % 9 + 1 = 7. Each unit comes from bits 8 to
  // 23 of the seed and may be a control character or half of a surrogate pair.
  for (int n = 0; n < 300; ++n) {
    std::u16string name;
    for (int len = int(seed % 9) + 1; len > 0; --len) {
      seed = seed * 1103515245 + 12345;
      name.push_back(char16_t((seed >> 8) % 0x10000));
    }
    names.push_back(name);
  }
  RegHive hive;
  for (size_t i = 0; i < names.size(); ++i) {
    std::u16string component = names[i];
    std::replace(component.begin(), component.end(), u'\\', u'/');  // a key name has no '\'
    // The odd name sits in the middle of the path, so it must survive both as a key of its own and
    // as the parent of sub. The value below keeps the name with its backslashes.
    RegHiveKey& key = hive.Create(u"SOFTWARE\\" + component + u"\\sub");
    key.values.push_back({names[i], RegStringValue(names[i])});
  }
  std::string text = SerializeRegHive(hive, u"HKEY_CURRENT_USER");
  RegHive back;
  RegParseError error;
  ASSERT_TRUE(ParseRegHive(text, u"HKEY_CURRENT_USER", &back, &error))
      << "line " << error.line << ": " << error.message;
  // Equal counts rule out extra keys, which the loop below would miss because it only looks up the
  // ones that were written.
  EXPECT_EQ(back.keys().size(), hive.keys().size());
  for (const auto& [folded, key] : hive.keys()) {
    const RegHiveKey* read = back.Find(key.path);
    ASSERT_NE(read, nullptr) << "a key is lost";
    EXPECT_EQ(read->path, key.path);
    ASSERT_EQ(read->values.size(), key.values.size());
    for (size_t v = 0; v < key.values.size(); ++v) {
      EXPECT_EQ(read->values[v].name, key.values[v].name);
      EXPECT_EQ(read->values[v].value, key.values[v].value);
    }
  }
  EXPECT_EQ(SerializeRegHive(back, u"HKEY_CURRENT_USER"), text);
  // Key lines without such units keep regedit's plain form.
  EXPECT_NE(text.find("\n[HKEY_CURRENT_USER\\SOFTWARE\\[brackets]\\sub]\n"), std::string::npos);
  EXPECT_NE(text.find("\n[\"HKEY_CURRENT_USER\\\\SOFTWARE\\\\line\\u000Abreak\\\\sub\"]\n"),
            std::string::npos);
}

TEST(RegHiveTest, MalformedTextNamesTheLine) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"REGEDIT4\n", 1},
      {"Windows Registry Editor Version 5.00\n\n\"v\"=\"x\"\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a\n", 2},
      {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\a]\n", 2},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"v\"=dword:12\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"v\"=hex:0g\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"v\"=\"unterminated\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"v\"=\"bad \\q escape\"\n",
       3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"v\"=\"1\"\n\"V\"=\"2\"\n",
       4},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\ngarbage\n", 3},
      {"Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\a]\n", 2},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a\\\\b]\n", 2},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"v\\u00\"=\"x\"\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"v\\u00g0\"=\"x\"\n", 3},
      {"Windows Registry Editor Version 5.00\n[\"HKEY_CURRENT_USER\\\\a\"x]\n", 2},
      {"Windows Registry Editor Version 5.00\n[\"HKEY_LOCAL_MACHINE\\\\a\"]\n", 2},
  };
  for (const auto& c : cases) {
    RegHive hive;
    RegParseError error;
    EXPECT_FALSE(ParseRegHive(c.text, u"HKEY_CURRENT_USER", &hive, &error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text << " -> " << error.message;
    EXPECT_FALSE(error.message.empty());
  }
}

TEST(RegHiveTest, AcceptsRegeditTextWithCommentsContinuationsAndCrlf) {
  // The text starts with a UTF-8 byte order mark and ends its lines with CR LF. The backslash
  // after "01,02," joins the indented next line to the value, which gives four bytes, and @ stands
  // for the value with the empty name.
  const char* text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n; a comment\r\n"
      "[HKEY_CURRENT_USER\\a\\b]\r\n\"bin\"=hex:01,02,\\\r\n  03,04\r\n@=\"d\"\r\n";
  RegHive hive;
  RegParseError error;
  ASSERT_TRUE(ParseRegHive(text, u"HKEY_CURRENT_USER", &hive, &error)) << error.message;
  const RegHiveKey* key = hive.Find(u"a\\b");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(*key->Find(u"bin"), (RegValue{kRegBinary, {1, 2, 3, 4}}));
  EXPECT_EQ(*key->Find(u""), RegStringValue(u"d"));
  EXPECT_NE(hive.Find(u"a"), nullptr) << "parents exist implicitly";
  EXPECT_TRUE(ParseRegHive("", u"HKEY_CURRENT_USER", &hive, &error)) << "an empty file is empty";
}

TEST(RegHiveTest, RemoveTreeTakesOnlyTheSubtree) {
  RegHive hive;
  // "a!" and "ab" start with the same letter but lack the separator, so matching on the bare
  // prefix would take them too. In code unit order "a!" even falls between "a" and "a\b", inside
  // the run of keys to be removed.
  for (auto p : {u"a", u"a\\b\\c", u"a!", u"ab", u"a\\d"}) hive.Create(p);
  EXPECT_TRUE(hive.RemoveTree(u"A"));
  EXPECT_EQ(hive.Find(u"a"), nullptr);
  EXPECT_EQ(hive.Find(u"a\\b\\c"), nullptr);
  EXPECT_EQ(hive.Find(u"a\\d"), nullptr);
  EXPECT_NE(hive.Find(u"a!"), nullptr);
  EXPECT_NE(hive.Find(u"ab"), nullptr);
  // Nothing is left under that name, and removing a missing tree reports false.
  EXPECT_FALSE(hive.RemoveTree(u"a"));
}

}  // namespace
}  // namespace kivelo::platform
