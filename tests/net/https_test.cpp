// Transfers over TLS, served by nginx with a certificate of its own: they work where the
// certificate is trusted, fail where it is not, and a redirect never takes a transfer that
// started over TLS to plain http.
#include <gtest/gtest.h>

#include "net/http_download_to_buffer.h"
#include "net/http_download_to_file.h"
#include "net/http_get_file_length.h"
#include "tests/net/net_fixture.h"
#include "tests/support/nginx_server.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

class HttpsTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // The same file over plain http (the dev server), where the downgrade would lead.
    const std::string extra = "location = /to-http { return 302 " + server_->Url("/pkg.bin") +
                              "; }\n    location = /to-https { return 302 /pkg.bin; }";
    nginx_ = std::make_unique<NginxServer>(repo_dir_, true, extra);
    std::string why;
    if (!nginx_->Start(&why)) GTEST_SKIP() << "nginx with TLS: " << why;
    Trust(nginx_->ca_file());
  }

  static void Trust(const std::string& ca_file) {
    TransferSettings settings = GetTransferSettings();
    settings.ca_bundle = ca_file;
    SetTransferSettings(settings);
  }

  // Each kind of transfer of `path` works (the package itself) or fails, as `ok` says.
  void ExpectEveryTransfer(const char* path, bool ok) {
    SCOPED_TRACE(path);
    const std::u16string url = Utf8ToWide(nginx_->Url(path));
    ByteBuffer body;
    EXPECT_EQ(HttpDownloadToBuffer(url, &body, int64_t(package_.size())).Perform(), ok);
    if (ok) {
      EXPECT_EQ(body, package_);
    }

    const std::u16string target = download_dir_ + u"\\pkg.bin";
    DeleteTree(target);
    DeleteTree(target + u".temp");
    HttpDownloadToFile file(nullptr, url, target, u"");
    EXPECT_EQ(file.Perform() == DownloadResult::kDone, ok);
    EXPECT_EQ(FileExists(target), ok);
    EXPECT_EQ(QueryRemoteFileLength(url) == int64_t(package_.size()), ok);
  }

  std::unique_ptr<NginxServer> nginx_;
};

TEST_F(HttpsTest, TlsTransfersWorkWhereTrustedAndNeverFallToPlainHttp) {
  ExpectEveryTransfer("/pkg.bin", true);
  ExpectEveryTransfer("/to-https", true);  // a redirect that stays on TLS is followed
  ExpectEveryTransfer("/to-http", false);  // one to plain http is refused
  {
    SCOPED_TRACE("untrusted");
    Trust("");  // a certificate of no known authority
    ExpectEveryTransfer("/pkg.bin", false);
  }
  // No request of a refused transfer reached the plain server.
  for (const auto& r : server_->Requests()) EXPECT_NE(r.path, "/pkg.bin") << r.method;
}

}  // namespace
}  // namespace kivelo::test
