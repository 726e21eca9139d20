// Special folders and temporary files of the emulated machine. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivelo::platform {

enum class SpecialFolder {
  kAppData,       // C:\users\<user>\AppData\Roaming
  kLocalAppData,  // C:\users\<user>\AppData\Local
  kDocuments,     // C:\users\<user>\Documents
  kDesktop,       // C:\users\<user>\Desktop
  kTemp,          // C:\users\<user>\AppData\Local\Temp
  kSystem,        // C:\windows\system32
};

// Windows path without a trailing backslash; the folder exists (made with the prefix).
std::u16string SpecialFolderPath(SpecialFolder folder);

// The temporary directory with a trailing backslash, as the Windows temp-path query gives it.
std::u16string TempDirectory();

// Creates a new empty file in `dir` named as the Windows temporary-name rules make it: the first
// three characters of `prefix`, up to four upper-case hexadecimal digits, ".TMP". Returns its
// Windows path, or empty when no name is free or the directory is not writable.
std::optional<std::u16string> CreateTempFileIn(std::u16string_view dir, std::u16string_view prefix);

}  // namespace kivelo::platform
