// The check every backend's link opening shares: the desktop's handler would run a program or
// open a file just as readily as it opens a page.
#include <algorithm>
#include <cstdio>

#include "platform/process.h"
#include "platform/utf.h"
#include "platform/web_link_internal.h"

namespace kivelo::platform {
namespace {

bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() <= prefix.size()) return false;  // a scheme with nothing after it is no link
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebLink(std::u16string_view url) {
  const bool plain =
      std::none_of(url.begin(), url.end(), [](char16_t c) { return c < 0x20 || c == 0x7f; });
  return plain && (StartsWithFolded(url, u"http://") || StartsWithFolded(url, u"https://"));
}

bool OpenWebLink(std::u16string_view url) {
  if (!IsWebLink(url)) {
    std::fprintf(stderr, "process: not a web link, not opened: %s\n", ToUtf8(url).c_str());
    return false;
  }
  return OpenCheckedWebLink(url);
}

}  // namespace kivelo::platform
