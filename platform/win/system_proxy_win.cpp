// The user's proxy settings through WinHTTP. winhttp.dll is no KnownDLL: it is loaded at run
// time from the system directory only, never from beside the installer, and looked up by name.
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/system_proxy.h"
#include "platform/utf.h"
#include "platform/win/user_profile_win.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {
namespace {

// A proxy script's download, and each step of finding one, gives up after this.
constexpr int kScriptTimeoutMs = 5000;

struct WinHttp {
  decltype(&WinHttpGetIEProxyConfigForCurrentUser) get_config = nullptr;
  decltype(&WinHttpOpen) open = nullptr;
  decltype(&WinHttpSetTimeouts) set_timeouts = nullptr;
  decltype(&WinHttpGetProxyForUrl) get_proxy_for_url = nullptr;
  decltype(&WinHttpCloseHandle) close = nullptr;
  HINTERNET session = nullptr;  // one for the process: WinHTTP caches the script per session
};

template <typename F>
void Find(HMODULE module, const char* name, F* out) {
  *out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Null when winhttp.dll or one of its calls is missing (with a line on stderr, once).
const WinHttp* Library() {
  static const WinHttp* library = []() -> const WinHttp* {
    HMODULE module = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
      win::Complain("proxy: cannot load winhttp.dll", u"", GetLastError());
      return nullptr;
    }
    static WinHttp w;
    Find(module, "WinHttpGetIEProxyConfigForCurrentUser", &w.get_config);
    Find(module, "WinHttpOpen", &w.open);
    Find(module, "WinHttpSetTimeouts", &w.set_timeouts);
    Find(module, "WinHttpGetProxyForUrl", &w.get_proxy_for_url);
    Find(module, "WinHttpCloseHandle", &w.close);
    if (!w.get_config || !w.open || !w.set_timeouts || !w.get_proxy_for_url || !w.close) {
      std::fprintf(stderr, "proxy: winhttp.dll lacks the proxy calls\n");
      return nullptr;
    }
    w.session = w.open(L"kivelo-installer", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                       WINHTTP_NO_PROXY_BYPASS, 0);
    if (w.session)
      w.set_timeouts(w.session, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs,
                     kScriptTimeoutMs);
    return &w;
  }();
  return library;
}

// Scripts that could not be found or run: not asked again by this process, since finding one
// can take seconds each time (auto-detection on a network without one above all).
struct FailedScripts {
  std::mutex lock;
  std::set<std::string> keys;
};

FailedScripts& Failed() {
  static FailedScripts failed;
  return failed;
}

std::string ScriptKey(const SystemProxySettings& settings) {
  return (settings.auto_detect ? "detect " : "") + settings.auto_config_url;
}

// The text of a string WinHTTP allocated, which is freed here.
std::string Take(LPWSTR text) {
  if (!text) return {};
  std::string out = ToUtf8(win::FromWide(text));
  GlobalFree(text);
  return out;
}

}  // namespace

std::optional<SystemProxySettings> ReadSystemProxySettings() {
  const WinHttp* w = Library();
  if (!w) return std::nullopt;
  // WinHTTP reads the settings of the user this thread acts for: the desktop user's when the
  // installer works for another account than its own (user_profile.h).
  const HANDLE profile = win::ProfileToken();
  const bool impersonating = profile && ImpersonateLoggedOnUser(profile);
  if (profile && !impersonating)
    win::Complain("proxy: cannot act for the desktop user; reading this account's settings", u"");
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  const bool read = w->get_config(&config);
  if (impersonating && !RevertToSelf())
    win::Complain("proxy: cannot stop acting for the user", u"");
  if (!read) return std::nullopt;
  SystemProxySettings settings;
  settings.auto_detect = config.fAutoDetect != FALSE;
  settings.auto_config_url = Take(config.lpszAutoConfigUrl);
  settings.proxy = Take(config.lpszProxy);
  settings.bypass = Take(config.lpszProxyBypass);
  return settings;
}

std::optional<std::string> ProxyFromScript(const std::string& url,
                                           const SystemProxySettings& settings) {
  const WinHttp* w = Library();
  if (!w || !w->session || (!settings.auto_detect && settings.auto_config_url.empty()))
    return std::nullopt;
  const std::string key = ScriptKey(settings);
  {
    std::lock_guard hold(Failed().lock);
    if (Failed().keys.count(key)) return std::nullopt;
  }
  const std::wstring wide_url = win::Wide(ToUtf16(url));
  const std::wstring script = win::Wide(ToUtf16(settings.auto_config_url));
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (settings.auto_detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!script.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
  }
  // Without logging on first: the script is then cached for the next transfers.
  WINHTTP_PROXY_INFO info{};
  BOOL found = w->get_proxy_for_url(w->session, wide_url.c_str(), &options, &info);
  if (!found && GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE) {
    options.fAutoLogonIfChallenged = TRUE;
    found = w->get_proxy_for_url(w->session, wide_url.c_str(), &options, &info);
  }
  if (!found) {
    std::fprintf(stderr, "proxy: no proxy script result for %s (error %lu); not asked again\n",
                 url.c_str(), GetLastError());
    std::lock_guard hold(Failed().lock);
    Failed().keys.insert(key);
    return std::nullopt;
  }
  std::string proxy = Take(info.lpszProxy);
  Take(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) proxy.clear();
  return proxy;
}

}  // namespace kivelo::platform
