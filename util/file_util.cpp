/*
 * File helpers over the platform layer, which does the actual disk work. What is added here is
 * mostly policy: failures become empty or zero results, temporary names are placed in the run's
 * own temp directory, and deleting or moving a whole drive is refused.
 */
#include "util/file_util.h"

#include "platform/files.h"
#include "platform/known_folders.h"
#include "util/run_temp_folder.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

// A drive's root has no component after the drive.
bool IsDriveRoot(std::u16string_view path) {
  // "C:\" leaves "\" and counts as a root; "C:\a" leaves "\a" and does not. An empty path, or one
  // of only dots and backslashes, counts as a root too, so DeleteTree and MoveTree refuse it.
  std::u16string rest = ToBackslashes(path.size() >= 2 && path[1] == u':' ? path.substr(2) : path);
  return rest.find_first_not_of(u"\\.") == std::u16string::npos;
}

}  // namespace

bool CreateDirectoryTree(std::u16string_view dir) { return platform::MakeDirectories(dir); }

bool ListDirectory(std::u16string_view dir, std::vector<std::u16string>* dirs,
                   std::vector<std::u16string>* files) {
  return platform::ListDirectory(dir, dirs, files);
}

// A missing, unreadable or empty file all give an empty buffer; the caller cannot tell them apart.
ByteBuffer ReadWholeFile(std::u16string_view path) {
  int64_t size = GetFileSize64(path);
  if (size <= 0) return {};
  platform::File file = platform::OpenForRead(path);
  if (!file.is_open()) return {};
  ByteBuffer data(static_cast<size_t>(size));
  // A file that shrank meanwhile gives what it still holds, not a zero-filled tail.
  size_t got = 0;
  // One read may return less than asked, so it repeats until the buffer is full or a read gives 0
  // or an error. Bytes added after the size was taken are not read.
  for (int64_t n; got < data.size() && (n = file.Read(data.data() + got, data.size() - got)) > 0;) {
    got += size_t(n);
  }
  data.resize(got);
  return data;
}

bool WriteWholeFile(std::u16string_view path, std::string_view data) {
  return platform::ReplaceFileContents(path, data);
}

bool WriteWholeFile(std::u16string_view path, const ByteBuffer& data) {
  return WriteWholeFile(path,
                        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool CopyWholeFile(std::u16string_view source, std::u16string_view target) {
  return platform::CopyFileReplacing(source, target);
}

// 0 stands for an empty file as well as for a size that could not be obtained.
int64_t GetFileSize64(std::u16string_view path) { return platform::FileSize(path).value_or(0); }

bool FileExists(std::u16string_view path) { return platform::PathExists(path); }

// The file is created, not just named; an empty string means there is no temp directory or the
// creation failed.
std::u16string MakeTempFileName(std::u16string_view prefix) {
  const std::u16string dir = RunTempDirectory();
  if (dir.empty()) return {};
  return platform::CreateTempFileIn(dir, prefix).value_or(u"");
}

// `name` becomes a directory, not a file. It is appended without a separator, so the temp
// directory has to end with one.
std::u16string TempPathFor(std::u16string_view name) {
  const std::u16string dir = RunTempDirectory();
  if (dir.empty()) return {};
  std::u16string path = dir + std::u16string(name);
  CreateDirectoryTree(path);
  return path;
}

bool DeleteTree(std::u16string_view path) {
  return !IsDriveRoot(path) && platform::RemoveTree(path);
}

bool MoveTree(std::u16string_view source, std::u16string_view dest) {
  if (IsDriveRoot(source)) return false;
  // Into an existing directory under the source's own name, otherwise to the name `dest`.
  std::u16string from = ToBackslashes(source);
  while (from.size() > 3 && from.back() == u'\\') from.pop_back();
  // With trailing backslashes gone, the last component is the source's name: "C:\a\b\" moved to an
  // existing "D:\x" ends up as "D:\x\b". If "D:\x" does not exist, the tree itself becomes "D:\x".
  std::u16string target(dest);
  if (platform::IsDirectory(dest)) target = AddBackslash(dest) + from.substr(from.rfind(u'\\') + 1);
  return platform::MoveTree(from, target);
}

// One theme.kive directly inside a listed subdirectory is enough for false; deeper levels are not
// searched. A directory that lists no subdirectories counts as empty.
bool IsThemeLibraryEmpty(std::u16string_view dir) {
  std::vector<std::u16string> dirs, files;
  ListDirectory(dir, &dirs, &files);
  for (const auto& sub : dirs) {
    if (FileExists(AddBackslash(sub) + u"theme.kive")) return false;
  }
  return true;
}

}  // namespace kivelo
