// Links reach the desktop's handler only when they are web links: the handler would start a
// program or open a file as readily as it opens a page.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/utf.h"

namespace kivelo::platform {
namespace {

TEST(WebLinkTest, OnlyWebLinksReachTheDesktopsHandler) {
  for (const char16_t* url :
       {u"C:\\windows\\system32\\notepad.exe", u"file:///C:/windows/system32/notepad.exe",
        u"notepad", u"http://", u"HTTPS://", u"httpx://example.com/", u"ftp://example.com/",
        u"https://example.com/\nC:\\x.exe", u"http://example.com/\x7f", u" https://example.com/",
        u""}) {
    EXPECT_FALSE(OpenWebLink(url)) << ToUtf8(url);
  }
}

}  // namespace
}  // namespace kivelo::platform
