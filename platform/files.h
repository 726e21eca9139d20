// Files and directories of the emulated machine by Windows path ("C:\dir\file"). Everything
// above the platform layer reaches files through these functions (or the whole-file helpers in
// util/ built on them); only the platform layer knows where a path lives on the host.
//
// The installer runs with administrator rights in folders that others may write to, so nothing
// here follows a symbolic link planted on the way: directories are opened one component at a
// time, files are created without following a link at their name, and a file is replaced by a
// new one renamed into place rather than written through whatever stands at its name. Reads
// follow links (they only read). Thread-safe; the path functions report failures with a
// diagnostic line on stderr, an open File through error().
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo::platform {

class HeldFile;  // platform/held_file.h

// An open file. Move-only; the destructor closes it (use Close where its result counts).
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return handle_ != kNoHandle; }
  // Every byte, in order (at the end of a file opened to append). False at the first failure.
  bool Write(const void* data, size_t size);
  // Up to `size` bytes from the current position: their number, 0 at the end, -1 on failure.
  int64_t Read(void* data, size_t size);
  // The size now; -1 when it cannot be learnt.
  int64_t Size();
  // Cuts the file (or extends it with zeros) to `size` bytes.
  bool Truncate(int64_t size);
  // Closes the file: false when what was written may not all have reached it.
  bool Close();
  // The system's text of the last failure, or of the failed open.
  const std::string& error() const { return error_; }

  // For the platform's own sources: the system's handle (a descriptor, or a Windows HANDLE).
  static constexpr intptr_t kNoHandle = -1;
  explicit File(intptr_t handle) : handle_(handle) {}
  static File Failed(std::string error);

 private:
  void Fail();  // records the system's last error as error_

  intptr_t handle_ = kNoHandle;
  std::string error_;
};

// Opens the file for appending, creating it (and its missing directories) when absent. A link
// standing at the name is not a file of ours: it is removed and a new file made in its place,
// never written through. Something else than a regular file there (a directory, a device) is
// a failure. When not open, error() says why.
File OpenForAppend(std::u16string_view path);
// Opens a regular file for reading; when not open, error() says why.
File OpenForRead(std::u16string_view path);

// The size of a regular file; nullopt when absent, a directory or unknown.
std::optional<int64_t> FileSize(std::u16string_view path);
// True when a file or directory is there.
bool PathExists(std::u16string_view path);
// Appends "dir\name" for each entry of one level: directories to `dirs`, the rest to `files`.
// False when the directory cannot be enumerated.
bool ListDirectory(std::u16string_view dir, std::vector<std::u16string>* dirs,
                   std::vector<std::u16string>* files);

// Creates the directory with every missing one above it. False when a component is not a
// directory (a link included) or cannot be made. On Windows a directory made right under a
// drive's root gets a protected DACL of its own (Administrators and SYSTEM full control, the
// installing user modify, Users read and execute) instead of what the root hands down
// ("Authenticated Users: modify" below a data drive's root).
bool MakeDirectories(std::u16string_view dir);
// Creates the directory as MakeDirectories does, the directory itself for programs that are
// started elevated: only administrators and the system may use it (Windows: a protected DACL
// of Administrators and SYSTEM; POSIX: mode 0700, owned by this process's user). One already
// there is kept (POSIX: only when owned by this process's user; it is made 0700), a link there
// is a failure. On Windows the directory stays open without delete sharing until RemoveTree
// removes it (or the process ends), so that nobody renames it away and puts another folder at
// its name.
bool MakePrivateDirectory(std::u16string_view dir);
// Replaces the file with one holding `contents` (new file, flushed, renamed into place; its
// directories made when missing). A regular file replaced passes on its mode and owner.
bool ReplaceFileContents(std::u16string_view path, std::string_view contents);
// The same with a copy of the regular file `source` (a link there is not followed); the copy
// keeps the source's permission bits.
bool CopyFileReplacing(std::u16string_view source, std::u16string_view target);
// Gives the file `from` the name `to` in one step, replacing what stands at `to` (a link
// there is replaced, not followed). Both must be on the same drive.
bool RenameReplacing(std::u16string_view from, std::u16string_view to);
// Gives the regular file `from` the second name `to` and keeps `from`: a hard link where the
// file system allows one, else a copy as CopyFileReplacing makes it. What stood at `to` is
// replaced.
bool LinkOrCopyReplacing(std::u16string_view from, std::u16string_view to);
// Removes the file, link or directory with everything below it; a link is removed itself, a
// link on the way is a failure. False when the path did not exist or not all of it went.
bool RemoveTree(std::u16string_view path);
// Moves a file or directory to the full target path `target`, which must not exist (never
// merges or replaces); across file systems the copy is completed before the source is
// removed, and a failed copy is removed.
bool MoveTree(std::u16string_view source, std::u16string_view target);
// True when `path` is a directory (links followed).
bool IsDirectory(std::u16string_view path);

// The process-wide working directory; relative paths of libraries resolve there.
bool SetWorkingDirectory(std::u16string_view dir);

// The MD5 of the file as 32 lower-case hexadecimal digits; empty when it cannot be read whole.
std::string FileMd5(std::u16string_view path);
// The same of a held file, read through its handle (what is started is what was checked).
std::string FileMd5(const HeldFile& file);

}  // namespace kivelo::platform
