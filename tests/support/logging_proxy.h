// A tinyproxy on a free loopback port that logs each request it forwards, for the tests of the
// Windows program's system proxy (the emulated machine has no system proxy settings). Under
// Wine the broker (dev_server_broker.cpp) starts and ends it, as it does the dev servers.
#pragma once

#include <string>

namespace kivelo::test {

class LoggingProxy {
 public:
  // Its configuration and log go to the folder `dir` (a Windows path below the broker's base).
  explicit LoggingProxy(std::string dir);
  ~LoggingProxy();  // ends it
  LoggingProxy(const LoggingProxy&) = delete;
  LoggingProxy& operator=(const LoggingProxy&) = delete;

  // False, with the reason on stderr, when it does not come up within 5 seconds.
  bool Start();
  void Stop();
  int port() const { return port_; }
  // What it has logged so far.
  std::string Log() const;

 private:
  const std::string dir_;
  int port_ = 0;
};

}  // namespace kivelo::test
