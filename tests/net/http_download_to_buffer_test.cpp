/*
 * Downloads into memory from the fixture's server and checks both the result of Perform and what
 * the output buffer then holds. Query parameters on the URL pick the server's misbehaviour, such
 * as a cut body or a false length. Every download gets its own empty buffer, so no case sees bytes
 * of an earlier one.
 */
#include "net/http_download_to_buffer.h"

#include <gtest/gtest.h>

#include "tests/net/net_fixture.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

using HttpDownloadToBufferTest = NetTest;

// Room for the whole package: the cases below are not about the cap.
constexpr int64_t kRoomy = 2 * kPackageSize;

TEST_F(HttpDownloadToBufferTest, DeliversOnlyTheFinalBody) {
  const struct {
    const char* name;
    std::string url;
    bool ok;
    bool whole_body;  // the output holds the package (else, when failed, nothing)
  } cases[] = {
      {"file", server_->Url("/pkg.bin"), true, true},
      {"redirected", server_->Url("/go?redirect=%2Fpkg.bin"), true, true},
      {"no-length", server_->Url("/pkg.bin?no_length=1"), true, true},
      {"not-found", server_->Url("/missing.bin"), false, false},
      {"server-error", server_->Url("/pkg.bin?status=503"), false, false},
      {"redirect-to-not-found", server_->Url("/go?redirect=%2Fmissing.bin"), false, false},
      {"closed-port", refusing_port_.Url("/pkg.bin"), false, false},
      {"file-scheme", "file://" + repo_dir_ + "/pkg.bin", false, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ByteBuffer output;
    HttpDownloadToBuffer download(Utf8ToWide(test.url), &output, kRoomy);
    EXPECT_EQ(download.Perform(), test.ok);
    // Compared inside EXPECT_TRUE so that a mismatch prints a byte count and not megabytes of
    // content.
    if (test.whole_body) {
      EXPECT_TRUE(output == package_) << "body differs, " << output.size() << " bytes";
    } else {
      EXPECT_TRUE(output.empty()) << output.size() << " bytes of an error page";
    }
  }
}

TEST_F(HttpDownloadToBufferTest, CutBodyFails) {
  ByteBuffer output;
  HttpDownloadToBuffer download(server_->WideUrl("/pkg.bin?drop=5000"), &output, kRoomy);
  // Only the failure is required here; what the buffer keeps of the cut body is left open.
  EXPECT_FALSE(download.Perform());
}

TEST_F(HttpDownloadToBufferTest, LyingLengthReservesBoundedMemory) {
  // 8 GiB announced, the 3 MiB package sent, then the connection ends.
  ByteBuffer output;
  // The cap is 8 << 30 = 8589934592, exactly the announced length, so the announcement is not over
  // the limit and cannot be refused for that reason.
  HttpDownloadToBuffer download(server_->WideUrl("/pkg.bin?lie_length=8589934592"), &output,
                                int64_t(8) << 30);
  EXPECT_FALSE(download.Perform());
  // Capacity is checked and not size, because memory reserved on the strength of the announced
  // length would not show in the number of bytes stored.
  EXPECT_LE(output.capacity(), 64u * 1024 * 1024);
}

TEST_F(HttpDownloadToBufferTest, SizeLimitEndsTheTransfer) {
  // The limit is inclusive: a limit of size passes and size - 1 fails, whether the length is
  // announced or only found out as the body arrives.
  const int64_t size = int64_t(package_.size());
  const struct {
    const char* name;
    std::string path;
    int64_t limit;
    bool ok;
  } cases[] = {
      {"fits", "/pkg.bin", size, true},
      {"announced-larger", "/pkg.bin", size - 1, false},
      {"unannounced-larger", "/pkg.bin?no_length=1", size - 1, false},
      {"lying-length", "/pkg.bin?lie_length=8589934592", size * 2, false},
      // A body that goes on (here: for 64 MiB) ends at the cap.
      {"endless", "/pkg.bin?endless=67108864", 1024 * 1024, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ByteBuffer output;
    HttpDownloadToBuffer download(server_->WideUrl(test.path), &output, test.limit);
    EXPECT_EQ(download.Perform(), test.ok);
    // Holds for failed transfers too: the endless body may leave at most 1048576 bytes behind.
    EXPECT_LE(int64_t(output.size()), test.limit);
  }
}

}  // namespace
}  // namespace kivelo::test
