// A kivelo-dev-server child process on a free loopback port, for tests over real HTTP.
//
//   kivelo::test::DevServer server(root_dir, report_log);
//   ASSERT_TRUE(server.Start());
//   server.SetFault("/pkg.7z", "drop=1000", 1);   // the next request for /pkg.7z is cut
//   HttpDownloadToFile download(nullptr, server.WideUrl("/pkg.7z"), target, u"");
//
// Faults may also ride on the URL itself: server.Url("/pkg.7z?status=404"). The keys are
// those of tools/dev_server/fault.h.
#pragma once

#include <sys/types.h>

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
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace kivelo::test
