// Extracts one archive with ExtractPackage, the way the install pipeline does (a sink bound to
// a window, every message allocated and handed over), for bench/extract_bench.sh to time.
//   kivelo-extract-bench ARCHIVE DEST     (host paths)
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "extract/extract_package.h"
#include "platform/drives.h"

namespace {

// Takes each message and drops it, as a window that deletes its records would.
class CountingWindow : public kivelo::UnzipMessageTarget {
 public:
  void PostTextMessage(uint32_t, std::unique_ptr<std::u16string>) override { ++count; }
  void PostValueMessage(uint32_t, uint32_t percent, std::unique_ptr<std::u16string>) override {
    ++count;
    last_percent = percent;
  }
  std::atomic<uint64_t> count{0};
  std::atomic<uint32_t> last_percent{0};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE DEST\n", argv[0]);
    return 2;
  }
  CountingWindow window;
  kivelo::Kivelo7z sink(&window, u"bench");
  bool ok = kivelo::ExtractPackage(sink, kivelo::platform::FromHostPath(argv[1]),
                                   kivelo::platform::FromHostPath(argv[2]), 0, false);
  std::fprintf(stderr, "extract-bench: %s, %llu messages, last percent %u\n", ok ? "ok" : "FAILED",
               static_cast<unsigned long long>(window.count.load()), window.last_percent.load());
  return ok ? 0 : 1;
}
