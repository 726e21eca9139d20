// kivelo-download-bench URL TARGET_HOST_PATH
//
// One HttpDownloadToFile of URL into TARGET_HOST_PATH with a progress sink that counts its
// calls, as the install engine's would. Prints the bytes, seconds and calls; exits 1 when the
// download fails. Run by download_bench.sh, which compares it with curl.
#include <chrono>
#include <cstdio>
#include <string>

#include "net/http_download_to_file.h"
#include "net/transfer_settings.h"
#include "platform/drives.h"
#include "util/text_util.h"

namespace {

class CountingSink : public kivelo::IHttpDownloadToFileCalback {
 public:
  void OnDownloadProgress(int32_t percent, int64_t done, int64_t, int32_t,
                          const std::u16string&) override {
    ++calls;
    last_percent = percent;
    last_done = done;
  }
  long calls = 0;
  int32_t last_percent = 0;
  int64_t last_done = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kivelo-download-bench URL TARGET_HOST_PATH\n");
    return 2;
  }
  kivelo::TransferSettings settings = kivelo::GetTransferSettings();
  settings.verbose = false;
  kivelo::SetTransferSettings(settings);

  CountingSink sink;
  kivelo::HttpDownloadToFile download(&sink, kivelo::Utf8ToWide(argv[1]),
                                      kivelo::platform::FromHostPath(argv[2]), u"bench");
  const auto start = std::chrono::steady_clock::now();
  const kivelo::DownloadResult result = download.Perform();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("download: %lld bytes in %.3f s, %ld progress calls, last %d%%\n",
              static_cast<long long>(sink.last_done), seconds.count(), sink.calls,
              sink.last_percent);
  return result == kivelo::DownloadResult::kDone ? 0 : 1;
}
