// How one transfer reaches its server: the environment's proxy variables, as libcurl reads
// them, win over the system's settings (as with other programs); then the system's proxy script,
// its fixed proxy with its bypass list, or a direct connection.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_proxy.h"

namespace kivelo {

struct ProxyChoice {
  enum class Kind {
    kEnvironment,  // libcurl's own reading of the environment decides (nothing is set)
    kDirect,       // no proxy
    kProxy,        // through `proxy`
  };
  Kind kind = Kind::kEnvironment;
  std::string proxy;  // libcurl's form: "http://host:port", "socks4://host:port"

  bool operator==(const ProxyChoice&) const = default;
};

// An environment variable's value; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
// The system's proxy script's answer for the URL (platform::ProxyFromScript); asked only when
// the settings name a script or auto-detection.
using ScriptLookup = std::function<std::optional<std::string>()>;

// The choice for `url` (http or https). The environment wins when it names a proxy for the
// URL's scheme (http_proxy; https_proxy, HTTPS_PROXY; all_proxy, ALL_PROXY) or no_proxy/NO_PROXY
// names its host. Otherwise, with system settings: a proxy script's answer when it gives one,
// else the fixed proxy for the scheme unless the bypass list names the host ("<local>": a name
// without a dot; "*" wildcards). localhost and loopback addresses are always direct unless the
// list says "<-loopback>". A proxy entry that is not a plain host[:port] is not used.
ProxyChoice ChooseProxy(std::string_view url, const EnvironmentLookup& environment,
                        const std::optional<platform::SystemProxySettings>& system,
                        const ScriptLookup& script);

// The choice for `url` from this process's environment and the system's settings.
ProxyChoice ProxyForTransfer(const std::string& url);

}  // namespace kivelo
