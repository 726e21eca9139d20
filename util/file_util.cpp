#include "util/file_util.h"

#include <filesystem>
#include <fstream>

#include "platform/drives.h"
#include "platform/host_files.h"
#include "platform/known_folders.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> Host(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  auto host = platform::ToHostPath(path);
  // Host paths are UTF-8 on every system; a plain string would be read in the ANSI code page on
  // Windows.
  if (!host) return std::nullopt;
  return fs::path(std::u8string(host->begin(), host->end()));
}

// A drive's root has no component after the drive.
bool IsDriveRoot(std::u16string_view path) {
  std::u16string rest = ToBackslashes(path.size() >= 2 && path[1] == u':' ? path.substr(2) : path);
  return rest.find_first_not_of(u"\\.") == std::u16string::npos;
}

// The entry itself, a link included, not what a link points at.
bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

bool CreateDirectoryTree(std::u16string_view dir) {
  auto host = platform::ToAnchoredHostPath(dir);
  return host && platform::CreateDirectories(*host);
}

bool ListDirectory(std::u16string_view dir, std::vector<std::u16string>* dirs,
                   std::vector<std::u16string>* files) {
  auto host = Host(dir);
  if (!host) return false;
  std::error_code ec;
  fs::directory_iterator it(*host, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::u16string full = std::u16string(dir) + u'\\' + it->path().filename().u16string();
    std::error_code type_ec;
    (it->is_directory(type_ec) ? dirs : files)->push_back(std::move(full));
  }
  return true;
}

ByteBuffer ReadWholeFile(std::u16string_view path) {
  int64_t size = GetFileSize64(path);
  if (size <= 0) return {};
  auto host = Host(path);
  if (!host) return {};
  std::ifstream in(*host, std::ios::binary);
  if (!in) return {};
  ByteBuffer data(static_cast<size_t>(size));
  // A file that shrank meanwhile gives what it still holds, not a zero-filled tail.
  in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

bool WriteWholeFile(std::u16string_view path, std::string_view data) {
  auto host = platform::ToAnchoredHostPath(path);
  return host && platform::ReplaceFile(*host, data);
}

bool WriteWholeFile(std::u16string_view path, const ByteBuffer& data) {
  return WriteWholeFile(path,
                        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool CopyWholeFile(std::u16string_view source, std::u16string_view target) {
  auto from = platform::ToAnchoredHostPath(source);
  auto to = platform::ToAnchoredHostPath(target);
  return from && to && platform::ReplaceFileWithCopy(*from, *to);
}

int64_t GetFileSize64(std::u16string_view path) {
  auto host = Host(path);
  std::error_code ec;
  if (!host || !fs::is_regular_file(*host, ec)) return 0;
  uintmax_t size = fs::file_size(*host, ec);
  return ec ? 0 : int64_t(size);
}

bool FileExists(std::u16string_view path) {
  auto host = Host(path);
  std::error_code ec;
  return host && fs::exists(*host, ec);
}

std::u16string MakeTempFileName(std::u16string_view prefix) {
  return platform::CreateTempFileIn(platform::TempDirectory(), prefix).value_or(u"");
}

std::u16string TempPathFor(std::u16string_view name) {
  std::u16string path = AddBackslash(platform::TempDirectory()) + std::u16string(name);
  CreateDirectoryTree(path);
  return path;
}

bool DeleteTree(std::u16string_view path) {
  auto host = platform::ToAnchoredHostPath(path);
  return host && !IsDriveRoot(path) && platform::RemoveTree(*host);
}

bool MoveTree(std::u16string_view source, std::u16string_view dest) {
  auto from = Host(source);
  auto to = Host(dest);
  if (!from || !to || IsDriveRoot(source) || !Exists(*from)) return false;
  std::error_code ec;
  fs::path target = fs::is_directory(*to, ec) ? *to / from->lexically_normal().filename() : *to;
  if (from->filename().empty()) target = *to / from->parent_path().filename();
  if (Exists(target)) return false;  // never merge into, or replace, what is already there
  fs::path from_abs = fs::absolute(*from).lexically_normal();
  fs::path target_abs = fs::absolute(target).lexically_normal();
  auto [a, b] =
      std::mismatch(from_abs.begin(), from_abs.end(), target_abs.begin(), target_abs.end());
  if (a == from_abs.end()) return false;  // into itself
  // A missing parent of the destination is made without following links out of its drive.
  if (auto parent = platform::ToAnchoredHostPath(dest); !fs::is_directory(*to, ec)) {
    parent = parent ? parent->Parent() : std::nullopt;
    if (!parent || !platform::CreateDirectories(*parent)) return false;
  }
  fs::rename(*from, target, ec);
  if (!ec) return true;
  if (ec != std::errc::cross_device_link) return false;
  // Another file system: copy beside the target, then publish it with one rename, and remove
  // the source only once the copy is whole.
  fs::path partial = target;
  partial += ".moving";
  fs::remove_all(partial, ec);
  fs::copy(*from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (!ec) fs::rename(partial, target, ec);
  if (ec) {
    fs::remove_all(partial, ec);
    return false;
  }
  return DeleteTree(source);
}

bool IsThemeLibraryEmpty(std::u16string_view dir) {
  std::vector<std::u16string> dirs, files;
  ListDirectory(dir, &dirs, &files);
  for (const auto& sub : dirs) {
    if (FileExists(AddBackslash(sub) + u"theme.kive")) return false;
  }
  return true;
}

}  // namespace kivelo
