#include "net/proxy_choice.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace kivelo {
namespace {

using Kind = ProxyChoice::Kind;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

struct Target {
  std::string scheme;
  std::string host;  // lower case, without brackets or a final dot
};

std::optional<Target> ParseTarget(std::string_view url) {
  const size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  Target t{Lower(url.substr(0, colon)), {}};
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    t.host = Lower(authority.substr(1, close - 1));
  } else {
    t.host = Lower(authority.substr(0, authority.rfind(':')));
  }
  if (t.host.ends_with('.')) t.host.pop_back();
  if (t.host.empty()) return std::nullopt;
  return t;
}

bool IsSet(const EnvironmentLookup& environment, const char* name) {
  const std::optional<std::string> value = environment(name);
  return value && !value->empty();
}

// libcurl's reading of no_proxy: "*" is every host; an entry is the host or a domain above it.
bool NoProxyNames(std::string_view list, const std::string& host) {
  for (std::string_view entry : Split(list, ", \t")) {
    if (entry == "*") return true;
    if (entry.starts_with('.')) entry.remove_prefix(1);
    const std::string name = Lower(entry);
    if (name.empty()) continue;
    if (host == name || (host.size() > name.size() && host.ends_with(name) &&
                         host[host.size() - name.size() - 1] == '.'))
      return true;
  }
  return false;
}

bool EnvironmentDecides(const EnvironmentLookup& environment, const Target& target) {
  // The names libcurl reads: http_proxy only in lower case (a CGI program's HTTP_PROXY is a
  // request header, not a setting).
  if (target.scheme == "http" && IsSet(environment, "http_proxy")) return true;
  if (target.scheme == "https" &&
      (IsSet(environment, "https_proxy") || IsSet(environment, "HTTPS_PROXY")))
    return true;
  if (IsSet(environment, "all_proxy") || IsSet(environment, "ALL_PROXY")) return true;
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const std::optional<std::string> list = environment(name);
    if (list && NoProxyNames(*list, target.host)) return true;
  }
  return false;
}

bool Wildcard(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "loopback" || host == "127.0.0.1" || host == "::1";
}

constexpr std::string_view kBypassSeparators = "; ,\t\r\n";

bool Bypassed(std::string_view list, const Target& target) {
  for (std::string_view raw : Split(list, kBypassSeparators)) {
    const std::string entry = Lower(raw);
    if (entry == "<local>") {
      if (target.host.find_first_of(".:") == std::string::npos) return true;
    } else if (entry.find("://") != std::string::npos) {
      if (Wildcard(entry, target.scheme + "://" + target.host)) return true;
    } else if (Wildcard(entry, target.host)) {
      return true;
    }
  }
  return false;
}

bool KeepsLoopback(std::string_view list) {
  for (std::string_view entry : Split(list, kBypassSeparators)) {
    if (Lower(entry) == "<-loopback>") return true;
  }
  return false;
}

// host[:port] of plain name characters, or [IPv6][:port].
bool IsHostAndPort(std::string_view text) {
  std::string_view host = text, port;
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : text.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return false;
    port = rest.empty() ? rest : rest.substr(1);
    host = {};
  } else if (size_t colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty()) return false;
  }
  if (!text.starts_with('[')) {
    if (host.empty()) return false;
    for (char c : host) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
        return false;
    }
  }
  if (port.size() > 5) return false;
  long number = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return port.empty() || (number > 0 && number <= 65535);
}

// An entry's proxy in libcurl's form; none when it is not a plain proxy address.
std::optional<std::string> CurlForm(std::string_view value, std::string_view default_scheme) {
  std::string scheme(default_scheme);
  if (size_t colon = value.find("://"); colon != std::string_view::npos) {
    scheme = Lower(value.substr(0, colon));
    value = value.substr(colon + 3);
    if (value.ends_with('/')) value.remove_suffix(1);
    if (scheme != "http" && scheme != "socks4" && scheme != "socks5") return std::nullopt;
  }
  if (!IsHostAndPort(value)) return std::nullopt;
  return scheme + "://" + std::string(value);
}

// The list's proxy for the scheme: its own entry ("https=host:port"), else an entry for every
// scheme, else a SOCKS entry (the system speaks SOCKS 4 to it).
std::optional<std::string> PickProxy(std::string_view list, const std::string& scheme) {
  const std::vector<std::string_view> entries = Split(list, "; \t\r\n");
  std::string_view any, socks;
  for (std::string_view entry : entries) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (any.empty()) any = entry;
      continue;
    }
    const std::string key = Lower(entry.substr(0, equals));
    if (key == scheme) return CurlForm(entry.substr(equals + 1), "http");
    if (key == "socks" && socks.empty()) socks = entry.substr(equals + 1);
  }
  if (!any.empty()) return CurlForm(any, "http");
  if (!socks.empty()) return CurlForm(socks, "socks4");
  return std::nullopt;
}

ProxyChoice Through(const std::optional<std::string>& proxy) {
  if (!proxy) return {Kind::kDirect, ""};
  return {Kind::kProxy, *proxy};
}

}  // namespace

ProxyChoice ChooseProxy(std::string_view url, const EnvironmentLookup& environment,
                        const std::optional<platform::SystemProxySettings>& system,
                        const ScriptLookup& script) {
  const std::optional<Target> target = ParseTarget(url);
  if (!target || EnvironmentDecides(environment, *target) || !system) return {};
  if (IsLoopback(target->host) && !KeepsLoopback(system->bypass)) return {Kind::kDirect, ""};
  if (system->auto_detect || !system->auto_config_url.empty()) {
    // A script that cannot be had leaves the fixed settings, as the system's own clients do.
    if (std::optional<std::string> answer = script ? script() : std::nullopt)
      return Through(answer->empty() ? std::nullopt : PickProxy(*answer, target->scheme));
  }
  if (system->proxy.empty() || Bypassed(system->bypass, *target)) return {Kind::kDirect, ""};
  return Through(PickProxy(system->proxy, target->scheme));
}

ProxyChoice ProxyForTransfer(const std::string& url) {
  const std::optional<platform::SystemProxySettings> system = platform::ReadSystemProxySettings();
  return ChooseProxy(
      url,
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
      },
      system, [&] { return platform::ProxyFromScript(url, *system); });
}

}  // namespace kivelo
