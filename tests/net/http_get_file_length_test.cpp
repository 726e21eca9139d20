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

// A manifest's size queries go as a batch: the answers of honest servers are those of single
// queries, in the same order, and servers that do not answer cannot hold the batch past its
// deadline: their queries give 0 (which fails a manifest) and one line names the host.
TEST_F(HttpGetFileLengthTest, ABatchAnswersInOrderAndEndsAtItsDeadline) {
  TransferSettings settings = GetTransferSettings();
  settings.size_queries_seconds = 2;
  // Longer than the deadline: only the deadline can end the stalled queries in time.
  settings.low_speed_time_seconds = 60;
  SetTransferSettings(settings);
  const std::u16string stalled = server_->WideUrl("/pkg.bin?delay_ms=60000");
  const std::vector<std::u16string> urls = {
      server_->WideUrl("/pkg.bin"),
      server_->WideUrl("/missing.bin"),
      stalled,
      server_->WideUrl("/pkg.bin?no_length=1"),
      server_->WideUrl("/go?redirect=%2Fpkg.bin"),
      stalled,
      Utf8ToWide(refusing_port_.Url("/pkg.bin")),
      stalled,
      stalled,
      stalled,
  };
  testing::internal::CaptureStderr();
  const std::vector<int64_t> lengths = QueryRemoteFileLengths(urls);
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lengths, (std::vector<int64_t>{kPackageSize, -1, 0, -1, kPackageSize, 0, -1, 0, 0, 0}));
  EXPECT_NE(messages.find("5 of 10 not answered by 127.0.0.1:" + std::to_string(server_->port())),
            std::string::npos)
      << messages;
  EXPECT_TRUE(QueryRemoteFileLengths({}).empty());
}

}  // namespace
}  // namespace kivelo::test
