#include "extract/extract_package.h"

#include <cstdio>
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

// A silent sink means no notifications at all.
ExtractCallback* Notified(Kivelo7z& sink) { return sink.HasWindow() ? &sink : nullptr; }

}  // namespace

bool ExtractPackage(Kivelo7z& sink, std::u16string_view archive_path, std::u16string_view dest_dir,
                    int64_t declared_size, bool remove_after) {
  ArchiveExtractor extractor{std::u16string(archive_path)};
  extractor.SetDeclaredSize(declared_size);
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
  return extractor.Extract(dest_dir, Notified(sink)) == ExtractStatus::kOk;
}

}  // namespace kivelo
