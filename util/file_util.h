// Whole-file and whole-directory operations on Windows paths. They show nothing and report
// failure only through their result. Reentrant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/byte_buffer.h"

namespace kivelo {

// Creates the directory with all missing parents (the shell's create-directory); true when it
// exists afterwards. A link where a directory should be below the drive's root is a failure,
// never followed.
bool CreateDirectoryTree(std::u16string_view dir);

// Appends "dir\name" for each entry of one level: directories to `dirs`, the rest to `files`.
// False when the directory cannot be enumerated.
bool ListDirectory(std::u16string_view dir, std::vector<std::u16string>* dirs,
                   std::vector<std::u16string>* files);

// Empty when the file is empty, absent or unreadable.
ByteBuffer ReadWholeFile(std::u16string_view path);
// Creates the parent directories, then replaces the file through a new file renamed into place
// (a link standing at the path is replaced, never written through). False when the path has
// no host path, a directory on the way is missing and cannot be made (or is a link), or not
// every byte reaches the disk.
bool WriteWholeFile(std::u16string_view path, const ByteBuffer& data);
bool WriteWholeFile(std::u16string_view path, std::string_view data);

// Replaces `target` with a copy of the regular file `source` the way WriteWholeFile replaces a
// file; a link at either end is never followed. False when nothing was copied.
bool CopyWholeFile(std::u16string_view source, std::u16string_view target);

int64_t GetFileSize64(std::u16string_view path);  // 0 when unknown
bool FileExists(std::u16string_view path);        // file or directory

// A new empty file in this process's run folder of the temporary directory
// (run_temp_folder.h): first three characters of `prefix`, hexadecimal digits, ".TMP". Empty
// when none can be made.
std::u16string MakeTempFileName(std::u16string_view prefix);
// The run folder joined with `name`, created as a directory; empty when the run folder cannot
// be made.
std::u16string TempPathFor(std::u16string_view name);

// Deletes the file or directory with everything below it (no recycle bin, no dialog). A link
// is deleted itself, never followed; a link on the way to the path makes it fail.
bool DeleteTree(std::u16string_view path);
// Moves a file or directory. When `dest` is an existing directory the source goes into it
// under its own name, otherwise it takes the name `dest`. Never merges: when the final target
// already exists nothing moves and the result is false. Across file systems the copy is
// completed before the source is removed; a failed copy is removed and the source stays.
bool MoveTree(std::u16string_view source, std::u16string_view dest);

// True when no immediate subdirectory of `dir` holds a file "theme.kive".
bool IsThemeLibraryEmpty(std::u16string_view dir);

}  // namespace kivelo
