// A kivelo-dev-server child process on a free loopback port, for tests over real HTTP.
//
//   kivelo::test::DevServer server(root_dir, report_log);
//   ASSERT_TRUE(server.Start());
//   server.SetFault("/pkg.7z", "drop=1000", 1);   // the next request for /pkg.7z is cut
//   HttpDownloadToFile download(nullptr, server.WideUrl("/pkg.7z"), target, u"");
//
// Faults may also ride on the URL itself: server.Url("/pkg.7z?status=404"). The keys are
// those of tools/dev_server/fault.h.
//
// On Linux the test starts the server itself. Under Wine (where a host program started by
// the test has no handle to end it, nor a pipe for its output) a broker on the Linux side
// (tests/support/dev_server_broker.cpp, started by scripts/test-windows.sh, its port in
// KIVELO_DEV_SERVER_BROKER) starts and ends it; the test's folders reach it as host paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo::test {

// One request as the server logged it.
struct ServedRequest {
  std::string method;
  std::string path;
  std::string range;  // the Range header, empty when none
  int status = 0;
  int in_flight = 0;  // GETs and HEADs being answered when it came, itself included
};

class DevServer {
 public:
  // Serves the host directory `root_dir`; POSTs are appended to the host file `report_log`.
  DevServer(std::string root_dir, std::string report_log);
  ~DevServer();  // stops the server
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Starts the server and waits until it answers (10 seconds at most). False, with the reason
  // on stderr, when it does not come up.
  bool Start();
  // SIGTERM, then SIGKILL when it has not ended after 5 seconds. Safe to call twice.
  void Stop();

  int port() const { return port_; }
  const std::string& report_log() const { return report_log_; }
  // "http://127.0.0.1:<port>" + path_and_query.
  std::string Url(std::string_view path_and_query) const;
  std::u16string WideUrl(std::string_view path_and_query) const;

  // Fault rule for `path`: `faults` is a query text such as "drop=1000&stall_ms=500"; `times`
  // limits it to that many requests (0: until Reset).
  bool SetFault(std::string_view path, std::string_view faults, int times = 0);
  // Drops the fault rules and the request log.
  bool Reset();
  // Every request served since the start or the last Reset, in order.
  std::vector<ServedRequest> Requests();

 private:
  const std::string root_dir_;
  const std::string report_log_;
  int pid_ = -1;  // Linux: the child; Windows: unused (the broker owns it)
  int port_ = 0;
};

// A request to a server on loopback `port`: the body of a 200 answer, else empty. Bounded.
std::optional<std::string> LoopbackRequest(int port, bool post, const std::string& target);

// `text` escaped for a query parameter's value.
std::string QueryEscape(std::string_view text);

// Builds the demo repository into the host folder `out`, its packages served from `base_url`,
// with the repository builder at `repo_builder`. False, with the builder's output in
// `output`, when it fails.
bool BuildDemoRepository(const std::string& repo_builder, const std::string& out,
                         const std::string& base_url, std::string* output);

}  // namespace kivelo::test
