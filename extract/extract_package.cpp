#include "extract/extract_package.h"

#include <cstdio>
#include <semaphore>
#include <string>

#include "extract/archive_extractor.h"
#include "platform/files.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

bool RemoveFile(std::u16string_view path) {
  // A file only: the archive was one when it was read.
  if (platform::PathExists(path) && !platform::IsDirectory(path) && platform::RemoveTree(path))
    return true;
  std::fprintf(stderr, "extract: %s: cannot remove the archive\n", WideToUtf8(path).c_str());
  return false;
}

// At most this many archives decode at once in the process; the others wait their turn. Each
// decoder holds its dictionary or model for the whole archive (a publisher's 7-Zip at -mx=9
// gives even a package of a few hundred KB an 8 MiB PPMd model, a larger one a 32 or 64 MiB
// LZMA dictionary), and an install run starts one extraction per downloaded module: on a fast
// line all of them would decode at the same time.
constexpr std::ptrdiff_t kDecodersAtOnce = 2;

class DecoderTurn {
 public:
  DecoderTurn() { Slots().acquire(); }
  ~DecoderTurn() { Slots().release(); }
  DecoderTurn(const DecoderTurn&) = delete;
  DecoderTurn& operator=(const DecoderTurn&) = delete;

 private:
  static std::counting_semaphore<kDecodersAtOnce>& Slots() {
    static std::counting_semaphore<kDecodersAtOnce> slots(kDecodersAtOnce);
    return slots;
  }
};

// A silent sink means no notifications at all.
ExtractCallback* Notified(Kivelo7z& sink) { return sink.HasWindow() ? &sink : nullptr; }

}  // namespace

bool ExtractPackage(Kivelo7z& sink, std::u16string_view archive_path, std::u16string_view dest_dir,
                    int64_t declared_size, bool remove_after) {
  ArchiveExtractor extractor{std::u16string(archive_path)};
  extractor.SetDeclaredSize(declared_size);
  DecoderTurn turn;
  if (extractor.Extract(dest_dir, Notified(sink)) != ExtractStatus::kOk) return false;
  // The archive has served its purpose; a failed removal does not undo the extraction.
  if (remove_after) RemoveFile(archive_path);
  return true;
}

bool ExtractPackageFromMemory(Kivelo7z& sink, const uint8_t* data, uint32_t size,
                              std::u16string_view dest_dir) {
  if (data == nullptr || size == 0) return false;
  // The name stands for the archive in messages.
  ArchiveExtractor extractor(data, size, u"embedded package.7z");
  DecoderTurn turn;
  return extractor.Extract(dest_dir, Notified(sink)) == ExtractStatus::kOk;
}

}  // namespace kivelo
