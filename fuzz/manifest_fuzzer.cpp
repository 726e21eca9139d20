// The downloaded manifest: its JSON text turned into module records, with the network and
// file steps answered in memory. Whatever the server sends, a failed build leaves no records,
// package files are asked for under safe names only, and in embedded mode every mapped URL
// names a file directly inside the unpack directory.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/manifest_format.h"
#include "fuzz/fuzz_check.h"
#include "util/safe_name.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

using fuzz::Check;

constexpr std::u16string_view kUnpackDir = u"C:\\unpack";

class MemorySteps : public ManifestRecordSteps {
 public:
  // The mode and the size answers come from the input's length, so the text itself can stay
  // plain JSON that the dictionary and the seeds match.
  explicit MemorySteps(size_t input_size)
      : mode_(input_size & 1 ? InstallMode::kEmbedded : InstallMode::kOnline),
        zero_for_empty_url_(input_size & 2) {}

  InstallMode Mode() const override { return mode_; }
  std::u16string UnpackDir() const override { return std::u16string(kUnpackDir); }
  // Whatever key and version say, the name asked for is one safe component (or none).
  std::u16string NewPackagePath(std::u16string_view prefix) override {
    Check(prefix.empty() || IsSafeFileName(prefix), "a package file name is a safe file name");
    return u"C:\\temp\\" + std::u16string(prefix.substr(0, 3)) + u"1.TMP";
  }
  ByteBuffer FetchIcon(std::u16string_view url) override {
    return ByteBuffer(url.begin(), url.end());
  }
  // The server may announce any length (a length query gives -1 when it announces none):
  // the number after a URL's last "=" when it has one.
  int64_t PackageSize(std::u16string_view url) override {
    if (url.empty()) return zero_for_empty_url_ ? 0 : -1;
    size_t eq = url.rfind(u'=');
    if (eq == std::u16string_view::npos) return int64_t(url.size());
    return std::max<int64_t>(-1, LeadingInt64(url.substr(eq + 1)));
  }

 private:
  InstallMode mode_;
  bool zero_for_empty_url_;
};

// Mapped URLs are empty (refused) or "<unpack dir>\<name>" with a plain file name.
bool InsideUnpackDir(std::u16string_view url) {
  if (url.empty()) return true;
  std::u16string dir = std::u16string(kUnpackDir) + u"\\";
  if (!url.starts_with(dir)) return false;
  std::u16string_view name = url.substr(dir.size());
  return name != u"." && name != u".." && name.find_first_of(u"\\/:") == std::u16string::npos;
}

}  // namespace
}  // namespace kivelo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kivelo;
  MemorySteps steps(size);
  ModuleList list;
  list.Append(ModuleInfo());  // the build must replace what was there
  ManifestResult result =
      BuildModuleList(std::string_view(reinterpret_cast<const char*>(data), size), steps, &list);
  Check(result == ManifestResult::kOk || result == ManifestResult::kNotJson ||
            result == ManifestResult::kObjectRoot || result == ManifestResult::kSizeQueryFailed,
        "a known result");
  if (result != ManifestResult::kOk) {
    Check(list.empty(), "a failed build leaves no records");
    return 0;
  }
  // What the install run computes from the records stays defined for any announced sizes.
  InitialSelectionInputs everything;
  everything.edition_gold = true;
  list.ApplyInitialSelection(everything);
  for (const ModuleInfo& m : list.modules()) {
    ModuleList::DownloadSums sums = list.SumDownloadBytes(m.appPath);
    Check(sums.total >= -int64_t(list.size()), "the download total is not wrapped");
  }
  list.ReportModuleIds();
  if (steps.Mode() != InstallMode::kEmbedded) return 0;
  for (const ModuleInfo& m : list.modules()) {
    for (const std::u16string* url :
         {&m.downLoadUrl, &m.smallEnableImgUrl, &m.introduceVideoUrl, &m.configUrl,
          &m.defaultPaperUrl, &m.resourceUrl, &m.defaultSkinUrl}) {
      Check(InsideUnpackDir(*url), "an embedded URL names a file of the unpack directory");
    }
  }
  return 0;
}
