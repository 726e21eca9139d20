/*
 * Sets up a loopback demo environment in an order that matters: the server starts first because
 * its port goes into the package URLs and devconfig.ini, then the repository is built into the
 * folder already being served.
 */
#include "tests/support/demo_server.h"

#include <cstdio>

#include "tests/support/test_prefix.h"
#include "util/file_util.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo::test {

bool DemoServer::Start(const std::string& repo_builder) {
  repo_ = MakeScratchDir("repo");
  server_ = std::make_unique<DevServer>(repo_, reports_path());
  if (!server_->Start()) return false;
  std::string output;
  if (!BuildDemoRepository(repo_builder, repo_, server_->Url("/install/"), &output)) {
    std::fprintf(stderr, "demo server: the repository builder failed: %s\n", output.c_str());
    return false;
  }
  std::string ini = "[install]\r\nurlrequest=" + server_->Url("/install/") +
                    "\r\n[report]\r\nurlreport=" + server_->Url("") + "\r\n";
  // The base for reports has no trailing slash, unlike the install URL.
  if (!WriteWholeFile(AddBackslash(DocumentsDir()) + u"Kivelo\\devconfig.ini", ini)) {
    std::fprintf(stderr, "demo server: cannot write devconfig.ini\n");
    return false;
  }
  return true;
}

}  // namespace kivelo::test
