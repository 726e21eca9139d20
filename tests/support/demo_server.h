// The demo repository served on loopback, and devconfig.ini in the installer's data directory
// pointing its package and report servers at it: what the installer needs to run for real in
// a test's prefix.
#pragma once

#include <memory>
#include <string>

#include "tests/support/dev_server.h"

namespace kivelo::test {

class DemoServer {
 public:
  // Starts the dev server on a scratch repository, builds the demo repository into it with
  // the repository builder at `repo_builder`, and writes devconfig.ini. False with the reason
  // on standard error.
  bool Start(const std::string& repo_builder);

  DevServer& server() { return *server_; }
  const std::string& repo() const { return repo_; }
  // One JSON line per report the server received.
  std::string reports_path() const { return repo_ + "/reports.jsonl"; }

 private:
  std::string repo_;
  std::unique_ptr<DevServer> server_;
};

}  // namespace kivelo::test
