// File names made from outside texts (manifest keys and versions, names in URLs): for any
// text, SafeFileName refuses it or gives one component that stays one component, inside the
// folder it is joined to, through the platform's path translation.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_prefix.h"
#include "fuzz/fuzz_text.h"
#include "platform/drives.h"
#include "platform/utf.h"
#include "util/safe_name.h"

namespace {

std::string g_dir_host;                                // the folder names are joined to
const std::u16string kDir = u"C:\\users\\fuzz\\Temp";  // the same, as the installer sees it

void Check(bool condition, const char* what, std::u16string_view text) {
  kivelo::fuzz::Check(condition,
                      std::string(what) + ": \"" + kivelo::platform::ToUtf8(text) + "\"");
}

bool IsControlOrRefused(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
         std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos;
}

bool HasLoneSurrogate(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const bool high = s[i] >= 0xD800 && s[i] <= 0xDBFF;
    const bool low = s[i] >= 0xDC00 && s[i] <= 0xDFFF;
    if (low) return true;
    if (high) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return true;
      ++i;
    }
  }
  return false;
}

// What Windows opens as a device whatever the folder: the part before the first dot, blanks
// at its end ignored, in any case.
bool NamesADevice(std::u16string_view name) {
  std::u16string stem(name.substr(0, name.find(u'.')));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  for (auto& c : stem) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  }
  for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"}) {
    if (stem == device) return true;
  }
  if (stem.size() != 4 || (stem.substr(0, 3) != u"COM" && stem.substr(0, 3) != u"LPT")) {
    return false;
  }
  return std::u16string_view(u"123456789\u00B9\u00B2\u00B3").find(stem[3]) !=
         std::u16string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string prefix = kivelo::fuzz::MakeFuzzPrefix({{'C', "drive_c"}});
  g_dir_host = prefix + "/drive_c/users/fuzz/Temp";
  std::error_code ec;
  std::filesystem::create_directories(g_dir_host, ec);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = kivelo::fuzz::TextFromInput(data, size);
  const std::optional<std::u16string> safe = kivelo::SafeFileName(text);
  if (!safe) {
    // Only a text of dots and blanks has nothing left to name a file by.
    Check(text.find_first_not_of(u". ") == std::u16string::npos, "refused a nameable text", text);
    return 0;
  }
  const std::u16string& name = *safe;
  Check(!name.empty() && name.size() <= kivelo::kMaxSafeNameLength, "length", text);
  for (char16_t c : name) Check(!IsControlOrRefused(c), "a refused character", text);
  Check(!HasLoneSurrogate(name), "a lone surrogate", text);
  Check(name.find(u"..") == std::u16string::npos, "\"..\" inside", text);
  const char16_t last = name.empty() ? u'\0' : name.back();
  Check(last != u'.' && last != u' ', "a trailing dot or blank", text);
  Check(!NamesADevice(name), "a device name", text);
  Check(kivelo::SafeFileName(name) == name, "not given back unchanged", text);
  Check(kivelo::IsSafeFileName(name), "not taken as safe", text);
  // Joined to a folder, it is one new entry of that folder on the host.
  const std::optional<std::string> host = kivelo::platform::ToHostPath(kDir + u"\\" + name);
  Check(host.has_value(), "no host path", text);
  Check(*host == g_dir_host + "/" + kivelo::platform::ToUtf8(name), "not one component", text);
  return 0;
}
