#include "util/safe_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "util/text_util.h"

namespace kivelo {
namespace {

TEST(SafeNameTest, ReducesOutsideTextsToOneHarmlessComponent) {
  const std::u16string longest(kMaxSafeNameLength, u'a');
  const struct {
    std::u16string in;
    std::optional<std::u16string> out;  // nullopt: refused
  } cases[] = {
      {u"Main2.1.0", u"Main2.1.0"},
      {u"奇乐 1.0", u"奇乐 1.0"},
      {u"../X", u"_X"},
      {u"..\\X", u"_X"},
      {u"a/b\\c:d*e?f\"g<h>i|j", u"a_b_c_d_e_f_g_h_i_j"},
      {u"C:\\Windows", u"C__Windows"},
      {u"x..y...z", u"x.y.z"},
      {u"tab\there\nnul" + std::u16string(1, u'\0') + u"\u0085\u007F", u"tab_here_nul___"},
      {u"name. . ", u"name"},
      {u"", std::nullopt},
      {u".", std::nullopt},
      {u"..", std::nullopt},
      {u" . .. ", std::nullopt},
      // Devices, alone or before an extension, whatever the case; near misses stay.
      {u"CON", u"_CON"},
      {u"nul.txt", u"_nul.txt"},
      {u"Aux .tar.gz", u"_Aux .tar.gz"},
      {u"com1", u"_com1"},
      {u"LPT9.x", u"_LPT9.x"},
      {u"COM\u00B9", u"_COM\u00B9"},
      {u"CONOUT$", u"_CONOUT$"},
      {u"CON.", u"_CON"},
      {u"COM0", u"COM0"},
      {u"CONSOLE", u"CONSOLE"},
      {u"LPT10", u"LPT10"},
      {u"xCON", u"xCON"},
      // A pair stays whole; a lone half is no character.
      {u"\U0001F600", u"\U0001F600"},
      {std::u16string(1, char16_t(0xD800)) + u"x" + std::u16string(1, char16_t(0xDC00)), u"_x_"},
      // Bounded, never cut inside a pair, and no trailing dot or blank left by the cut.
      {longest + u"b", longest},
      {std::u16string(kMaxSafeNameLength - 1, u'a') + u"\U0001F600",
       std::u16string(kMaxSafeNameLength - 1, u'a')},
      {std::u16string(kMaxSafeNameLength - 2, u'a') + u". x",
       std::u16string(kMaxSafeNameLength - 2, u'a')},
      // Leading dots and blanks go, so that a long run of them cannot leave nothing once cut.
      {std::u16string(kMaxSafeNameLength + 18, u' ') + u".\u007F/'", u"__'"},
      {u". .x", u"x"},
      {u"CON." + std::u16string(kMaxSafeNameLength, u'e'),
       u"_CON." + std::u16string(kMaxSafeNameLength - 5, u'e')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.in));
    const std::optional<std::u16string> out = SafeFileName(c.in);
    EXPECT_EQ(out, c.out);
    if (!out) continue;
    // What it gives, it gives back unchanged.
    EXPECT_EQ(SafeFileName(*out), out);
    EXPECT_TRUE(IsSafeFileName(*out));
    EXPECT_EQ(IsSafeFileName(c.in), c.in == *out);
  }
}

}  // namespace
}  // namespace kivelo
