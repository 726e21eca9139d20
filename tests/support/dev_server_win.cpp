#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/utf.h"
#include "platform/win/windows_api.h"
#include "tests/support/dev_server.h"
#include "tests/support/logging_proxy.h"

namespace kivelo::test {
namespace {

// The broker's port, from the test script; 0 when it is not set.
int BrokerPort() {
  const char* port = std::getenv("KIVELO_DEV_SERVER_BROKER");
  return port != nullptr ? std::atoi(port) : 0;
}

// The host path Wine maps a Windows path to; empty outside Wine.
std::string UnixPath(const std::string& windows_path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  // Wine's kernel32 exports this function and that of Windows does not, so a null pointer also
  // tells the two apart.
  auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return {};
  std::wstring wide = platform::win::Wide(platform::ToUtf16(windows_path));
  char* unix_path = to_unix(wide.c_str());
  if (unix_path == nullptr) return {};
  std::string out = unix_path;
  // Wine allocates the result on the process heap and leaves freeing it to the caller, hence the
  // copy first.
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

std::optional<std::string> AskBroker(const std::string& target) {
  int broker = BrokerPort();
  // A value that is no number counts as unset, because atoi turns it into 0.
  if (broker <= 0) {
    std::fprintf(stderr,
                 "dev server: KIVELO_DEV_SERVER_BROKER is not set (scripts/test-windows.sh "
                 "starts the broker)\n");
    return std::nullopt;
  }
  return LoopbackRequest(broker, true, target);
}

// The port of what the broker started for `request`; 0, with a line on stderr naming `what`,
// when it started nothing.
int StartThroughBroker(const std::string& request, const char* what, const std::string& for_dir) {
  std::optional<std::string> answer = AskBroker(request);
  const int port = answer ? std::atoi(answer->c_str()) : 0;
  if (port > 0) return port;
  std::fprintf(stderr, "%s: the broker started none for %s\n", what, for_dir.c_str());
  return 0;
}

// Asks the broker to end what it started on `port` (`stop` is its request), once.
void StopThroughBroker(const char* stop, int* port) {
  if (*port <= 0) return;
  AskBroker(std::string(stop) + "?port=" + std::to_string(*port));
  *port = 0;
}

}  // namespace

DevServer::DevServer(std::string root_dir, std::string report_log)
    : root_dir_(std::move(root_dir)), report_log_(std::move(report_log)) {}

DevServer::~DevServer() { Stop(); }

bool DevServer::Start() {
  std::string root = UnixPath(root_dir_), log = UnixPath(report_log_);
  if (root.empty() || log.empty()) {
    std::fprintf(stderr, "dev server: %s has no host path (not under Wine?)\n", root_dir_.c_str());
    return false;
  }
  port_ = StartThroughBroker("/start?root=" + QueryEscape(root) + "&log=" + QueryEscape(log),
                             "dev server", root_dir_);
  return port_ > 0;
}

void DevServer::Stop() { StopThroughBroker("/stop", &port_); }

bool BuildDemoRepository(const std::string&, const std::string& out, const std::string& base_url,
                         std::string* output) {
  // The broker runs its own builder: the one of the Linux build.
  std::string host = UnixPath(out);
  // Any answer counts as success and its text is dropped; output is written only on failure, which
  // includes a folder without a host path.
  std::optional<std::string> answer =
      host.empty()
          ? std::nullopt
          : AskBroker("/build?out=" + QueryEscape(host) + "&base_url=" + QueryEscape(base_url));
  if (!answer) *output = "the broker could not build the repository in " + out;
  return answer.has_value();
}

LoggingProxy::LoggingProxy(std::string dir) : dir_(std::move(dir)) {}

LoggingProxy::~LoggingProxy() { Stop(); }

bool LoggingProxy::Start() {
  const std::string host = UnixPath(dir_);
  if (host.empty()) {
    std::fprintf(stderr, "logging proxy: %s has no host path (not under Wine?)\n", dir_.c_str());
    return false;
  }
  port_ = StartThroughBroker("/proxy?dir=" + QueryEscape(host), "logging proxy", dir_);
  return port_ > 0;
}

void LoggingProxy::Stop() { StopThroughBroker("/stop-proxy", &port_); }

std::string LoggingProxy::Log() const {
  std::ifstream in(dir_ + "\\tinyproxy.log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kivelo::test
