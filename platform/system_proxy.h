// The proxy settings the user made in the system (Windows: the Internet settings, read through
// WinHTTP). Thread-safe; the calls block (a script lookup for a bounded time).
#pragma once

#include <optional>
#include <string>

namespace kivelo::platform {

struct SystemProxySettings {
  bool auto_detect = false;     // find a proxy script on the network (WPAD)
  std::string auto_config_url;  // the proxy script's address; empty: none
  std::string proxy;            // "host:port", or "http=host:port;https=host:port;..."; empty: none
  std::string bypass;           // the list of hosts reached directly, as the system keeps it
};

// This user's settings; nullopt where the system keeps none (the emulated machine: libcurl's
// environment variables are all there is) or they cannot be read.
std::optional<SystemProxySettings> ReadSystemProxySettings();

// What the proxy script of `settings` (auto-detected, or at its address) says for `url`: a list
// of "host:port" entries, empty for a direct connection; nullopt when there is no script, or it
// cannot be found, fetched or run within a few seconds.
std::optional<std::string> ProxyFromScript(const std::string& url,
                                           const SystemProxySettings& settings);

}  // namespace kivelo::platform
