// The proxy of each transfer: the environment's variables first, then the system's settings.
#include "net/proxy_choice.h"

#include <gtest/gtest.h>

#include <map>

namespace kivelo {
namespace {

using Kind = ProxyChoice::Kind;
using Environment = std::map<std::string, std::string>;

// The lambda captures its own copy of the map, so a temporary such as the one in Lookup({}) need
// not outlive this call.
EnvironmentLookup Lookup(const Environment& environment) {
  return [environment](const char* name) -> std::optional<std::string> {
    // Names match exactly, case included, so http_proxy and HTTP_PROXY are two different variables
    // here, whatever the platform's own environment does.
    auto it = environment.find(name);
    // An absent name gives nullopt and a name set to "" gives an empty string, so a case can tell
    // unset from empty.
    return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

// Fills in only the fixed proxy and its bypass list. The script fields keep their defaults, and
// the script test sets them itself.
platform::SystemProxySettings Fixed(std::string proxy, std::string bypass = "") {
  platform::SystemProxySettings s;
  s.proxy = std::move(proxy);
  s.bypass = std::move(bypass);
  return s;
}

// Carries no address: libcurl reads the variables itself, so the choice only has to say that they
// decide.
const ProxyChoice kEnvironment{Kind::kEnvironment, ""};
const ProxyChoice kDirect{Kind::kDirect, ""};
ProxyChoice Via(std::string proxy) { return {Kind::kProxy, std::move(proxy)}; }

TEST(ProxyChoiceTest, TheEnvironmentWinsOverTheSystem) {
  // Every row shares this proxy, so a row that expects it shows that its variable was passed over.
  const auto system = Fixed("10.0.0.1:3128");
  struct Case {
    const char* url;
    Environment environment;
    ProxyChoice expected;
  };
  // A no_proxy name has to match at a dot: "ample.com" ends the text of pkg.example.com but is no
  // domain above it, so that row still goes to the system's proxy.
  const Case cases[] = {
      {"http://pkg.example.com/a", {}, Via("http://10.0.0.1:3128")},
      {"http://pkg.example.com/a", {{"http_proxy", "http://env:1"}}, kEnvironment},
      // libcurl reads no upper-case HTTP_PROXY, nor http_proxy for https.
      {"http://pkg.example.com/a", {{"HTTP_PROXY", "http://env:1"}}, Via("http://10.0.0.1:3128")},
      {"https://pkg.example.com/a", {{"http_proxy", "http://env:1"}}, Via("http://10.0.0.1:3128")},
      {"https://pkg.example.com/a", {{"HTTPS_PROXY", "http://env:1"}}, kEnvironment},
      {"https://pkg.example.com/a", {{"all_proxy", "socks5://env:1"}}, kEnvironment},
      {"http://pkg.example.com/a", {{"http_proxy", ""}}, Via("http://10.0.0.1:3128")},
      // no_proxy names the host or a domain above it; it sends that host direct.
      {"http://pkg.example.com/a", {{"no_proxy", "example.com"}}, kEnvironment},
      {"http://pkg.example.com/a", {{"NO_PROXY", ".example.com"}}, kEnvironment},
      {"http://pkg.example.com/a", {{"no_proxy", "*"}}, kEnvironment},
      {"http://pkg.example.com/a", {{"no_proxy", "ample.com,other"}}, Via("http://10.0.0.1:3128")},
  };
  for (const Case& c : cases) {
    // The message prints just the first variable's name, which is enough while a row sets at most
    // one.
    EXPECT_EQ(ChooseProxy(c.url, Lookup(c.environment), system, nullptr), c.expected)
        << c.url << " " << (c.environment.empty() ? "" : c.environment.begin()->first);
  }
  // Without system settings nothing is added to what libcurl reads itself.
  EXPECT_EQ(ChooseProxy("http://pkg.example.com/", Lookup({}), std::nullopt, nullptr),
            kEnvironment);
}

TEST(ProxyChoiceTest, FixedProxyPerSchemeAndBypassList) {
  struct Case {
    const char* url;
    const char* proxy;
    const char* bypass;
    ProxyChoice expected;
  };
  const Case cases[] = {
      {"https://a.example.com/", "proxy:8080", "", Via("http://proxy:8080")},
      {"https://a.example.com/", "http=h:1;https=s:2", "", Via("http://s:2")},
      {"http://a.example.com/", "http=h:1;https=s:2", "", Via("http://h:1")},
      {"http://a.example.com/", "HTTP=h:1 ftp=f:3", "", Via("http://h:1")},
      {"https://a.example.com/", "http=h:1", "", kDirect},  // no proxy for this scheme
      {"https://a.example.com/", "socks=s:1080", "", Via("socks4://s:1080")},
      {"https://a.example.com/", "http://p:3128", "", Via("http://p:3128")},
      {"https://a.example.com/", "", "", kDirect},
      // The bypass list: wildcards, a bare name for that host alone, <local>.
      {"https://a.example.com/", "p:1", "*.example.com", kDirect},
      {"https://example.com/", "p:1", "*.example.com", Via("http://p:1")},
      {"https://A.Example.COM./", "p:1", "a.example.com", kDirect},
      {"https://b.a.example.com/", "p:1", "a.example.com", Via("http://p:1")},
      {"http://10.1.2.3/", "p:1", "10.*;other", kDirect},
      {"http://intranet/", "p:1", "<local>", kDirect},
      {"http://intranet.corp/", "p:1", "<local>", Via("http://p:1")},
      {"https://a.example.com/", "p:1", "http://a.example.com", Via("http://p:1")},
      {"http://a.example.com/", "p:1", "x, http://a.example.com", kDirect},
      // Loopback is direct unless the list takes that back.
      {"http://127.0.0.1:8080/", "p:1", "", kDirect},
      {"http://LOCALHOST/", "p:1", "", kDirect},
      {"http://[::1]:80/", "p:1", "", kDirect},
      {"http://127.0.0.1:8080/", "p:1", "<-loopback>", Via("http://p:1")},
      // Entries that are no plain proxy address are not used.
      {"http://a.example.com/", "user:pw@p:1", "", kDirect},
      {"http://a.example.com/", "p:99999", "", kDirect},
      {"http://a.example.com/", "p:", "", kDirect},
      {"http://a.example.com/", "file://p:1", "", kDirect},
      {"http://a.example.com/", "[fe80::1]:8080", "", Via("http://[fe80::1]:8080")},
  };
  for (const Case& c : cases) {
    // The empty environment leaves the decision to the system settings.
    EXPECT_EQ(ChooseProxy(c.url, Lookup({}), Fixed(c.proxy, c.bypass), nullptr), c.expected)
        << c.url << " proxy=" << c.proxy << " bypass=" << c.bypass;
  }
}

TEST(ProxyChoiceTest, AProxyScriptAnswersFirstAndFallsBackToTheFixedProxy) {
  platform::SystemProxySettings system = Fixed("fixed:1");
  system.auto_config_url = "http://wpad.corp/proxy.pac";
  int asked = 0;
  // Builds a script lookup with a canned result. The counter is shared by reference, so it adds up
  // over all the lookups made here.
  auto answer = [&asked](std::optional<std::string> result) -> ScriptLookup {
    return [&asked, result] {
      ++asked;
      return result;
    };
  };
  const std::string url = "https://pkg.example.com/m.json";
  // Of several proxies in the answer, the first is taken.
  EXPECT_EQ(ChooseProxy(url, Lookup({}), system, answer("pac1:80; pac2:80")),
            Via("http://pac1:80"));
  // An empty answer still counts as an answer and means direct; only nullopt, a script that gave
  // none, falls back to the fixed proxy.
  EXPECT_EQ(ChooseProxy(url, Lookup({}), system, answer("")), kDirect);
  EXPECT_EQ(ChooseProxy(url, Lookup({}), system, answer(std::nullopt)), Via("http://fixed:1"));
  EXPECT_EQ(asked, 3);
  // Neither the environment's choice nor loopback asks the script.
  EXPECT_EQ(ChooseProxy(url, Lookup({{"all_proxy", "http://e:1"}}), system, answer("pac:1")),
            kEnvironment);
  EXPECT_EQ(ChooseProxy("http://localhost/", Lookup({}), system, answer("pac:1")), kDirect);
  // With the address cleared, auto-detection alone is enough for the script to be asked.
  system.auto_config_url.clear();
  system.auto_detect = true;
  EXPECT_EQ(ChooseProxy(url, Lookup({}), system, answer("wpad:8080")), Via("http://wpad:8080"));
  system.auto_detect = false;
  // With neither an address nor auto-detection, the lookup is passed in but not called.
  EXPECT_EQ(ChooseProxy(url, Lookup({}), system, answer("never:1")), Via("http://fixed:1"));
  // One more than the three above: the auto-detect call.
  EXPECT_EQ(asked, 4);
}

}  // namespace
}  // namespace kivelo
