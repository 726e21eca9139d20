// The emulated machine keeps no proxy settings of its own: a proxy there is libcurl's
// environment variables, which every transfer reads anyway.
#include "platform/system_proxy.h"

namespace kivelo::platform {

std::optional<SystemProxySettings> ReadSystemProxySettings() { return std::nullopt; }

std::optional<std::string> ProxyFromScript(const std::string&, const SystemProxySettings&) {
  return std::nullopt;
}

}  // namespace kivelo::platform
