#include "net/http_get_file_length.h"

#include <gtest/gtest.h>

#include "tests/net/net_fixture.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

using HttpGetFileLengthTest = NetTest;

TEST_F(HttpGetFileLengthTest, ReportsTheFinalResponsesLength) {
  const struct {
    const char* name;
    std::string url;
    int64_t length;
  } cases[] = {
      {"file", server_->Url("/pkg.bin"), kPackageSize},
      {"redirected", server_->Url("/go?redirect=%2Fpkg.bin"), kPackageSize},
      {"no-length", server_->Url("/pkg.bin?no_length=1"), -1},
      // An error page's length is not the resource's.
      {"not-found", server_->Url("/missing.bin"), -1},
      {"redirect-to-not-found", server_->Url("/go?redirect=%2Fmissing.bin"), -1},
      {"closed-port", refusing_port_.Url("/pkg.bin"), -1},
      {"unresolvable-host", "http://kivelo-test.invalid/pkg.bin", -1},
      {"file-scheme", "file://" + repo_dir_ + "/pkg.bin", -1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    HttpGetFileLength query(Utf8ToWide(test.url));
    EXPECT_EQ(query.Perform(), test.length);
    EXPECT_EQ(QueryRemoteFileLength(Utf8ToWide(test.url)), test.length);
  }
  // HEAD requests only: nothing was downloaded.
  for (const ServedRequest& request : server_->Requests()) EXPECT_EQ(request.method, "HEAD");
}

}  // namespace
}  // namespace kivelo::test
