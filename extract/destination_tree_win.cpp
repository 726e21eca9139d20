// The destination tree on Windows: the same rules as on Linux, through the file API. A file
// being written is held open without delete sharing, which is what keeps a sweep of another
// extraction from removing it (where Linux needs a lock). Link items are refused (WriteLink).
#include <algorithm>
#include <filesystem>
#include <random>
#include <utility>

#include "extract/archive_reader.h"
#include "extract/destination_tree.h"
#include "extract/destination_tree_internal.h"
#include "platform/utf.h"
#include "platform/win/in_use.h"
#include "platform/win/windows_api.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;
using platform::win::ScopedHandle;

std::wstring W(const std::string& utf8) { return platform::win::Wide(platform::ToUtf16(utf8)); }
std::string U(std::wstring_view wide) { return platform::ToUtf8(platform::win::FromWide(wide)); }

std::string SystemError(DWORD code = GetLastError()) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n > 0 ? U(std::wstring_view(text, n)) : "error " + std::to_string(code);
  LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
    out.pop_back();
  return out;
}

// 100-ns intervals since 1601, as the file system counts.
constexpr int64_t kEpochOffset = 116444736000000000LL;

FILETIME ToFileTime(const timespec& t) {
  int64_t ticks = int64_t(t.tv_sec) * 10000000 + t.tv_nsec / 100 + kEpochOffset;
  return FILETIME{DWORD(ticks), DWORD(uint64_t(ticks) >> 32)};
}

timespec FromFileTime(const FILETIME& f) {
  int64_t ticks = (int64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime) - kEpochOffset;
  return timespec{time_t(ticks / 10000000), long(ticks % 10000000) * 100};
}

bool SetTimes(HANDLE h, const timespec times[2]) {
  FILETIME access = ToFileTime(times[0]), write = ToFileTime(times[1]);
  return SetFileTime(h, nullptr, times[0].tv_nsec == kTimeUnset ? nullptr : &access,
                     times[1].tv_nsec == kTimeUnset ? nullptr : &write) != 0;
}

// The final path of what `path` leads to (links followed), without the "\\?\" prefix.
std::optional<std::string> RealPath(const std::string& path) {
  ScopedHandle h(CreateFileW(W(path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return std::nullopt;
  std::wstring out(32768, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h.get(), out.data(), DWORD(out.size()), 0);
  if (n == 0 || n >= out.size()) return std::nullopt;
  out.resize(n);
  if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    out = L"\\" + out.substr(7);
  } else if (out.rfind(L"\\\\?\\", 0) == 0) {
    out = out.substr(4);
  }
  return U(out);
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(W(path).c_str()); }

bool WriteAll(HANDLE h, const void* data, size_t size, int64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = offset;
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD n = 0;
    DWORD chunk = DWORD(std::min<size_t>(size, 1 << 30));
    if (!::WriteFile(h, p, chunk, &n, nullptr) || n == 0) return false;
    p += n;
    size -= n;
  }
  return true;
}

// Renames the open file `h` to `target`, replacing a file there.
bool RenameOpenFile(HANDLE h, const std::string& target) {
  std::wstring name = W(target);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  return SetFileInformationByHandle(h, FileRenameInfo, info, DWORD(buffer.size())) != 0;
}

}  // namespace

const long kTimeUnset = -1;

std::string LastSystemError() { return SystemError(); }

std::string JoinItemPath(const std::string& dir, const std::string& name) {
  // A drive's root (a letter, a colon, a backslash) ends with the separator already.
  return !dir.empty() && dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

std::optional<PartFile> PartFile::Create(const std::string& dir, std::string* error) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
    std::string temp = dir + "\\" + kPartPrefix + suffix;
    // No delete sharing: see the top of this file.
    HANDLE h = CreateFileW(W(temp).c_str(), GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES, 0,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return PartFile(intptr_t(h), std::move(temp));
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  *error = "cannot create a file in " + dir + ": " + SystemError();
  return std::nullopt;
}

PartFile::PartFile(PartFile&& other) noexcept
    : handle_(std::exchange(other.handle_, intptr_t(INVALID_HANDLE_VALUE))),
      path_(std::move(other.path_)),
      renamed_(std::exchange(other.renamed_, true)) {}

PartFile::~PartFile() {
  if (HANDLE(handle_) != INVALID_HANDLE_VALUE) CloseHandle(HANDLE(handle_));
  if (!renamed_) DeleteFileW(W(path_).c_str());
}

bool PartFile::Write(const void* data, size_t size, int64_t offset) {
  return WriteAll(HANDLE(handle_), data, size, offset);
}

bool PartFile::Extend(int64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = size;
  return SetFilePointerEx(HANDLE(handle_), at, nullptr, FILE_BEGIN) &&
         SetEndOfFile(HANDLE(handle_));
}

bool PartFile::SetAttributes(archive_entry* entry) {
  timespec times[2];
  StoredTimes(entry, times);
  // Stored read-only (no write bit at all) maps to the read-only attribute.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes =
      (archive_entry_perm(entry) & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  return SetTimes(HANDLE(handle_), times) &&
         SetFileInformationByHandle(HANDLE(handle_), FileBasicInfo, &basic, sizeof basic);
}

bool PartFile::RenameOver(const std::string& target) {
  // A read-only file is replaced as on Linux, where the folder's rights decide.
  const DWORD attributes = Attributes(target);
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & FILE_ATTRIBUTE_READONLY) &&
                         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (read_only) {
    SetFileAttributesW(W(target).c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  }
  // A target another process has open is waited for, or set aside when it is a running
  // program.
  renamed_ = platform::win::ReplaceInUse(W(target),
                                         [&] { return RenameOpenFile(HANDLE(handle_), target); });
  // Not replaced: the file stays as it was found.
  if (!renamed_ && read_only) SetFileAttributesW(W(target).c_str(), attributes);
  return renamed_;
}

bool PartFile::Close() {
  return CloseHandle(HANDLE(std::exchange(handle_, intptr_t(INVALID_HANDLE_VALUE)))) != 0;
}

std::optional<DestinationTree> DestinationTree::Open(const std::string& host_root,
                                                     std::string* error) {
  std::vector<std::string> missing = MissingDirectories(host_root);
  std::error_code ec;
  fs::create_directories(fs::path(W(host_root)), ec);
  std::optional<std::string> real = RealPath(host_root);
  DWORD attributes = real ? Attributes(*real) : INVALID_FILE_ATTRIBUTES;
  if (!real || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error =
        "cannot create the destination " + host_root + ": " + (ec ? ec.message() : SystemError());
    return std::nullopt;
  }
  std::string root = *real;
  if (root.size() > 3 && root.back() == '\\') root.pop_back();
  DestinationTree tree(std::move(root));
  tree.created_dirs_ = std::move(missing);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  tree.opened_ = FromFileTime(now);
  return tree;
}

bool DestinationTree::Exists(const std::string& path) {
  return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

void DestinationTree::RemoveItem(const std::string& path) {
  // A stored read-only item has the attribute, which deletion refuses.
  SetFileAttributesW(W(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(W(path).c_str());
}

bool DestinationTree::IsDirectory(const std::string& path) {
  DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool DestinationTree::RemoveEmptyDirectory(const std::string& path) {
  return RemoveDirectoryW(W(path).c_str()) != 0;
}

void DestinationTree::RemoveLeftovers(const std::string& dir) {
  if (!swept_.insert(dir).second) return;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(W(dir + "\\" + kPartPrefix + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // Older than this tree and not held open by a writer (deletion fails while one is).
    if ((found.dwFileAttributes & kNotAFile) == 0 &&
        Before(FromFileTime(found.ftCreationTime), opened_)) {
      DeleteFileW(W(dir + "\\" + U(found.cFileName)).c_str());
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

bool DestinationTree::IsInside(const std::string& real) const {
  return real == root_ ||
         (real.size() > root_.size() && real.compare(0, root_.size(), root_) == 0 &&
          (root_.back() == '\\' || real[root_.size()] == '\\'));
}

bool DestinationTree::EnterDirectory(std::string* path, std::string* error) {
  DWORD attributes = Attributes(*path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD missing = GetLastError();
    if ((missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) ||
        !CreateDirectoryW(W(*path).c_str(), nullptr)) {
      *error = "cannot create the directory " + *path + ": " + SystemError();
      return false;
    }
    created_dirs_.push_back(*path);
  } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Following a link is fine as long as it stays inside.
    std::optional<std::string> real = RealPath(*path);
    DWORD target = real ? Attributes(*real) : INVALID_FILE_ATTRIBUTES;
    if (!real || !IsInside(*real) || target == INVALID_FILE_ATTRIBUTES ||
        (target & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      *error = *path + " leads outside the destination or is not a directory";
      return false;
    }
    *path = *real;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = "cannot create the directory " + *path + ": a file is in the way";
    return false;
  }
  return true;
}

// Link items are refused here: making one takes a privilege the installer may lack, and where
// a link really leads cannot be checked everywhere the program runs (Wine reports the name it
// was opened by, not where it led), so a chain of links could lead out unseen.
bool DestinationTree::WriteLink(const std::string& dir, const std::string& name,
                                const std::string& target, std::string* error) {
  owner_.Check();
  *error = "link " + dir + "\\" + name + " -> " + target + ": links are not extracted on Windows";
  return false;
}

bool DestinationTree::Finish(std::string* error) {
  owner_.Check();
  // Deepest last in archive order is not guaranteed; applying in reverse covers the usual
  // parent-before-child order, and a child's times never change its parent's.
  for (auto it = dir_times_.rbegin(); it != dir_times_.rend(); ++it) {
    ScopedHandle h(CreateFileW(W(it->path).c_str(), FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (h.valid()) SetTimes(h.get(), it->times);
  }
  (void)error;  // nothing can fail here: no links were written
  return true;
}

}  // namespace kivelo
