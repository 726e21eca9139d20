// Debian's nginx serving a host folder on a free loopback port, started and ended by the test:
// a static web server of someone else's, as a publisher would put the repository on one.
// Over TLS it has a self-signed certificate of its own (ca_file(), which a test passes to the
// transfers as their authority). Linux only.
#pragma once

#include <string>
#include <vector>

namespace kivelo::test {

class NginxServer {
 public:
  // `extra`: more directives for the server block, such as
  // "location = /old { return 302 http://elsewhere/new; }".
  NginxServer(std::string root, bool tls, std::string extra = "");
  ~NginxServer();  // stops it
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Starts nginx and waits until it answers (10 seconds at most). False, with the reason in
  // `why`, when nginx is missing or does not come up.
  bool Start(std::string* why);
  void Stop();

  // "http(s)://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const;
  const std::string& ca_file() const { return certificate_; }
  // The paths of the requests answered so far, in order, from nginx's access log.
  std::vector<std::string> RequestedPaths() const;

 private:
  bool StartOnce(std::string* why);

  const std::string root_;
  const bool tls_;
  const std::string extra_;
  std::string dir_;
  std::string certificate_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace kivelo::test
