#include "extract/extract_package.h"

#include <cstdio>
#include <optional>
#include <string>

#include "extract/archive_extractor.h"
#include "platform/files.h"
#include "util/file_util.h"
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

}  // namespace

bool ExtractPackage(Kivelo7z& sink, std::u16string_view archive_path, std::u16string_view dest_dir,
                    bool remove_after) {
  ArchiveExtractor extractor{std::u16string(archive_path)};
  // A silent sink means no notifications at all.
  ExtractStatus status = extractor.Extract(dest_dir, sink.HasWindow() ? &sink : nullptr);
  if (status != ExtractStatus::kOk) return false;
  // The archive has served its purpose; a failed removal does not undo the extraction.
  if (remove_after) RemoveFile(archive_path);
  return true;
}

bool ExtractPackageFromMemory(Kivelo7z& sink, const uint8_t* data, uint32_t size,
                              std::u16string_view dest_dir) {
  if (data == nullptr || size == 0) return false;
  std::u16string temp = MakeTempFileName(u"");
  if (temp.empty()) {
    std::fprintf(stderr, "extract: cannot create a temporary file\n");
    return false;
  }
  if (!WriteWholeFile(temp, std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::fprintf(stderr, "extract: %s: cannot write the temporary archive\n",
                 WideToUtf8(temp).c_str());
    RemoveFile(temp);
    return false;
  }
  bool extracted = ExtractPackage(sink, temp, dest_dir, /*remove_after=*/false);
  RemoveFile(temp);
  return extracted;
}

}  // namespace kivelo
