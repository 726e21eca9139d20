// Checks of the directories the user chooses, disk space, default and data directories.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivelo {

// Result of CheckTargetPath. Stable numbers; the messages depend on them.
enum class PathCheck : int32_t {
  kOk = 0,
  kEmpty = 1,
  kBadDrive = 2,
  kBadPath = 3,
  kIllegalChar = 4,
  kNoSpace = 5,
  kNotWritable = 6,
};

// The checks of a directory's text alone, touching nothing: kEmpty, kBadDrive, kBadPath (no
// "X:" at its start) or kIllegalChar (a character Windows forbids in names, or a control
// character), else kOk. The first checks of CheckTargetPath.
PathCheck CheckPathSyntax(std::u16string_view path);

// `required_bytes` 0 means no space requirement. Creates the directory on the way to the write
// test and leaves it, whatever the result.
PathCheck CheckTargetPath(std::u16string_view path, int64_t required_bytes);
// The fixed Chinese message of a code; empty for kOk and unknown codes.
std::u16string PathCheckMessage(PathCheck code, int64_t required_bytes);

std::u16string FormatByteSize(int64_t bytes);

struct DiskSpace {
  int64_t free_bytes = 0;
  int64_t total_bytes = 0;
};
// Only the first character of `path` (the drive letter) is used.
std::optional<DiskSpace> QueryDiskSpace(std::u16string_view path);

// The fixed drive with the most free bytes (the earliest letter among equals); 0 when none.
char16_t FindRoomiestFixedDrive();

std::u16string DefaultResourceDir();  // "" when no suggestion can be made
std::u16string DefaultGameDir();

// The product's data directory; remembered for the process once found; "" when no candidate
// works. Bound to the UI thread.
std::u16string ResolveDataDir();
// Forgets the remembered data directory (tests that switch prefixes).
void ForgetDataDirForTesting();

}  // namespace kivelo
