// Extraction of component packages for the install pipeline. Both operations block until the
// extraction has ended and run on the calling worker thread; several may run at once, each
// with its own sink.
#pragma once

#include <cstdint>
#include <string_view>

#include "extract/kivelo_7z.h"

namespace kivelo {

// Extracts the archive at `archive_path` into `dest_dir` (Windows paths). `declared_size` is
// the package's unpacked size as its manifest entry declares it, in bytes (0: none declared);
// it and the drive's free space bound what may be written (see ArchiveExtractor). The sink is
// told of progress only when it has a window. With `remove_after`, the archive file is deleted
// after a successful extraction. True when every item was written; false (with a diagnostic
// line) when the archive is missing, damaged, encrypted, unsafe, too large or an item cannot
// be written.
bool ExtractPackage(Kivelo7z& sink, std::u16string_view archive_path, std::u16string_view dest_dir,
                    int64_t declared_size, bool remove_after);

// Extracts an archive held in memory, read in place (no temporary file), bounded by the
// drive's free space alone. False for null data or size 0, and when the extraction fails.
bool ExtractPackageFromMemory(Kivelo7z& sink, const uint8_t* data, uint32_t size,
                              std::u16string_view dest_dir);

}  // namespace kivelo
