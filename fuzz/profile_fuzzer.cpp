// INI files read with the profile-string rules (devconfig.ini sits in a folder the user can
// write). The same text read as UTF-8 and as UTF-16LE with a byte-order mark gives the same
// answers, and an answer is either the fallback or one trimmed, single-line value of at most
// 259 characters.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_prefix.h"
#include "platform/utf.h"
#include "util/file_util.h"
#include "util/profile_util.h"

namespace kivelo {
namespace {

using fuzz::Check;

constexpr std::u16string_view kUtf8File = u"C:\\fuzz\\utf8.ini";
constexpr std::u16string_view kUtf16File = u"C:\\fuzz\\utf16.ini";
constexpr std::u16string_view kFallback = u"\x1F(fallback)";

// The first "[section]" of the text and the first "key=" after it, so that the mutated
// names are looked up too, not only the installer's own.
std::pair<std::u16string, std::u16string> NamesInText(std::u16string_view text) {
  size_t open = text.find(u'[');
  if (open == std::u16string_view::npos) return {};
  size_t close = text.find(u']', open);
  if (close == std::u16string_view::npos) return {};
  std::u16string section(text.substr(open + 1, close - open - 1));
  size_t line = text.find(u'\n', close);
  if (line == std::u16string_view::npos) return {section, {}};
  size_t eq = text.find(u'=', line);
  if (eq == std::u16string_view::npos) return {section, {}};
  return {section, std::u16string(text.substr(line + 1, eq - line - 1))};
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

}  // namespace
}  // namespace kivelo

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivelo::fuzz::MakeFuzzPrefix({{'C', "drive_c"}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kivelo;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(WriteWholeFile(kUtf8File, bytes), "the UTF-8 file is written");
  // Only a text without a byte-order mark of its own has a UTF-16 twin to compare with.
  bool twin = !bytes.starts_with("\xEF\xBB\xBF") && !bytes.starts_with("\xFF\xFE");
  std::u16string text = platform::ToUtf16(bytes);
  if (twin) {
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : text) {
      utf16.push_back(char(c & 0xFF));
      utf16.push_back(char(c >> 8));
    }
    Check(WriteWholeFile(kUtf16File, utf16), "the UTF-16 file is written");
  }

  std::vector<std::pair<std::u16string, std::u16string>> queries = {{u"install", u"urlrequest"},
                                                                    {u"install", u"filewidget"},
                                                                    {u"report", u"urlreport"},
                                                                    NamesInText(text)};
  for (const auto& [section, key] : queries) {
    std::u16string value = ReadProfileString(kUtf8File, section, key, kFallback);
    if (twin) {
      Check(ReadProfileString(kUtf16File, section, key, kFallback) == value,
            "UTF-8 and UTF-16 give the same value");
    }
    if (value == kFallback) continue;
    Check(value.size() <= 259, "at most 259 characters");
    Check(value.find(u'\n') == std::u16string::npos, "one line");
    // Blanks are trimmed before the quotes are removed, so only a quoted value starts with one.
    if (!value.empty() && IsBlank(value.front())) {
      Check(text.find(u"\"" + value) != std::u16string::npos ||
                text.find(u"'" + value) != std::u16string::npos,
            "unquoted values are trimmed");
    }
  }
  return 0;
}
