// The Windows program's transfers through the proxy of the user's Internet settings (run under
// Wine, with a tinyproxy that logs what it forwards).
#include <gtest/gtest.h>

#include "net/http_download_to_buffer.h"
#include "platform/registry.h"
#include "platform/system_proxy.h"
#include "platform/win/user_profile_win.h"
#include "tests/net/net_fixture.h"
#include "tests/support/logging_proxy.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

using SystemProxyTest = NetTest;

constexpr char16_t kInternetSettings[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The settings as the system keeps them for its clients: the Connections key's blob (a header of
// version, counter and flags, then counted strings: proxy, bypass list, script address), which
// Wine's WinHTTP reads, beside the plain values that Windows mirrors from it.
void SetInternetSettings(bool enabled, const std::string& proxy, const std::string& bypass) {
  using platform::RegRoot;
  using platform::RegStatus;
  ASSERT_EQ(platform::RegSetValue(RegRoot::kCurrentUser, kInternetSettings, u"ProxyEnable",
                                  platform::RegDwordValue(enabled ? 1 : 0)),
            RegStatus::kOk);
  ASSERT_EQ(platform::RegSetValue(RegRoot::kCurrentUser, kInternetSettings, u"ProxyServer",
                                  platform::RegStringValue(Utf8ToWide(proxy))),
            RegStatus::kOk);
  ASSERT_EQ(platform::RegSetValue(RegRoot::kCurrentUser, kInternetSettings, u"ProxyOverride",
                                  platform::RegStringValue(Utf8ToWide(bypass))),
            RegStatus::kOk);
  std::vector<uint8_t> blob;
  auto dword = [&blob](uint32_t v) {
    for (int i = 0; i < 4; ++i) blob.push_back(uint8_t(v >> (8 * i)));
  };
  auto text = [&](const std::string& t) {
    dword(uint32_t(t.size()));
    blob.insert(blob.end(), t.begin(), t.end());
  };
  constexpr uint32_t kDirect = 1, kNamedProxy = 2;
  dword(0x46);
  dword(1);
  dword(enabled ? kDirect | kNamedProxy : kDirect);
  text(proxy);
  text(bypass);
  text("");
  for (int i = 0; i < 8; ++i) dword(0);
  ASSERT_EQ(platform::RegSetValue(
                RegRoot::kCurrentUser, std::u16string(kInternetSettings) + u"\\Connections",
                u"DefaultConnectionSettings", platform::RegValue{platform::kRegBinary, blob}),
            RegStatus::kOk);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(SystemProxyTest, ATransferGoesThroughTheProxyOfTheInternetSettings) {
  LoggingProxy proxy(MakeScratchDir("proxy"));
  ASSERT_TRUE(proxy.Start());
  const std::string server = "127.0.0.1:" + std::to_string(proxy.port());
  // The dev server is on loopback, which the system sends direct unless the bypass list takes
  // that back. The test machine's own HKEY_CURRENT_USER holds the settings.
  ASSERT_NO_FATAL_FAILURE(SetInternetSettings(true, server, "<-loopback>"));
  const std::optional<platform::SystemProxySettings> settings = platform::ReadSystemProxySettings();
  ASSERT_TRUE(settings.has_value()) << "WinHTTP gives no proxy settings";
  EXPECT_EQ(settings->proxy, server);
  {
    // Read for the desktop user, by impersonating its token (under Wine this process's own).
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(),
                                 TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, &token));
    ASSERT_TRUE(platform::win::UseProfileOf(token, platform::win::TokenUserSid(token)));
    const auto as_user = platform::ReadSystemProxySettings();
    platform::win::UseOwnProfile();
    ASSERT_TRUE(as_user.has_value());
    EXPECT_EQ(as_user->proxy, server);
  }

  const std::string request = "GET " + server_->Url("/pkg.bin") + " HTTP/1.1";
  ByteBuffer body;
  HttpDownloadToBuffer through(server_->WideUrl("/pkg.bin"), &body, kPackageSize);
  EXPECT_TRUE(through.Perform());
  EXPECT_EQ(body, package_);
  EXPECT_EQ(Count(proxy.Log(), request), 1u) << proxy.Log();

  // Switched off, the same transfer goes direct.
  ASSERT_NO_FATAL_FAILURE(SetInternetSettings(false, server, "<-loopback>"));
  ByteBuffer direct_body;
  HttpDownloadToBuffer direct(server_->WideUrl("/pkg.bin"), &direct_body, kPackageSize);
  EXPECT_TRUE(direct.Perform());
  EXPECT_EQ(direct_body, package_);
  EXPECT_EQ(Count(proxy.Log(), request), 1u) << proxy.Log();
}

}  // namespace
}  // namespace kivelo::test
