// How file names cross libarchive's calls on this system: the archive's own path going in,
// item names and link targets coming out. One source per system; reentrant.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <optional>
#include <string>

namespace kivelo {

// archive_read_open_filename for the host path `host_path` (UTF-8).
int OpenArchiveFile(archive* a, const std::string& host_path, size_t block_size);

// The item's stored name and a link item's target in UTF-8; empty when libarchive cannot give
// them as text.
std::optional<std::string> EntryPathText(archive_entry* entry);
std::optional<std::string> EntryLinkText(archive_entry* entry);

}  // namespace kivelo
