// The file interface on Windows. Paths are the system's own; the walk through trusted
// directories and the replace-by-rename live in anchored_files_win.cpp.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/files.h"
#include "platform/random_internal.h"
#include "platform/utf.h"
#include "platform/win/anchored_files.h"
#include "platform/win/in_use.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The default argument is evaluated at the call, so the error code is read before anything in here
// can change it. Error 5 reads like "Access is denied. (5)"; when the system has no text, only the
// number in brackets remains.
std::string LastErrorText(DWORD error = GetLastError()) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer,
  // hence the cast and the LocalFree below. IGNORE_INSERTS is needed because no arguments are
  // passed for placeholders in the message.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n ? ToUtf8(win::FromWide(std::wstring_view(text, n))) : "";
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
    out.pop_back();
  }
  return out + " (" + std::to_string(error) + ")";
}

// Resolves letters bound by MapDrive; nullopt when the path does not name an absolute place on a
// drive.
std::optional<std::wstring> Host(std::u16string_view path) {
  std::optional<AnchoredPath> anchored = ToAnchoredHostPath(path);
  if (!anchored) return std::nullopt;
  return win::Wide(ToUtf16(anchored->Full()));
}

DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

// The attributes of what the path leads to, links followed.
std::optional<BY_HANDLE_FILE_INFORMATION> FollowedInfo(const std::wstring& path) {
  // Access 0 is enough to query attributes, and FILE_FLAG_BACKUP_SEMANTICS is what lets
  // CreateFileW open a folder.
  win::ScopedHandle h(CreateFileW(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return info;
}

// The type test rules out devices and pipes. A link shows up here only if the handle was opened
// with FILE_FLAG_OPEN_REPARSE_POINT, as OpenForAppend does; otherwise the handle is the link's
// target.
bool IsRegularFileHandle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// Stays in the target's folder so that the later rename stays on one volume. For "C:\a\b.txt" and
// the suffix "xyz" the name is "C:\a\.xyz.tmp".
std::wstring Beside(const std::wstring& target) {
  size_t cut = target.find_last_of(L"\\/");
  std::wstring dir = cut == std::wstring::npos ? L"" : target.substr(0, cut + 1);
  return dir + L"." + win::Wide(ToUtf16(RandomSuffix())) + L".tmp";
}

// Both paths anchored, each in an existing folder reached without a link on the way.
bool InSoundFolders(std::u16string_view from, std::u16string_view to,
                    std::optional<AnchoredPath>* source, std::optional<AnchoredPath>* target) {
  *source = ToAnchoredHostPath(from);
  *target = ToAnchoredHostPath(to);
  std::optional<AnchoredPath> source_dir = *source ? (*source)->Parent() : std::nullopt;
  std::optional<AnchoredPath> target_dir = *target ? (*target)->Parent() : std::nullopt;
  // A parent exists only for a path that was anchored, so after true both out-parameters hold a
  // value. After false either may be empty.
  return source_dir && target_dir && CheckDirectories(*source_dir) && CheckDirectories(*target_dir);
}

// Works depth first and stops at the first failure, leaving what was copied so far; MoveTree
// clears that away. IsDirectory follows links, so a linked folder is copied as a real one with its
// contents.
bool CopyTree(const std::u16string& from, const std::u16string& to) {
  if (!IsDirectory(from)) return CopyFileReplacing(from, to);
  std::vector<std::u16string> dirs, files;
  if (!MakeDirectories(to) || !ListDirectory(from, &dirs, &files)) return false;
  // ListDirectory returns full paths that begin with from, so cutting its length leaves the name
  // with its backslash: from "C:\a", the entry "C:\a\b" gives "\b". This holds while from itself
  // has no trailing backslash.
  auto name = [&](const std::u16string& p) { return p.substr(from.size()); };
  for (const auto& d : dirs) {
    if (!CopyTree(d, to + name(d))) return false;
  }
  for (const auto& f : files) {
    if (!CopyFileReplacing(f, to + name(f))) return false;
  }
  return true;
}

}  // namespace

File::~File() {
  if (is_open()) CloseHandle(AsHandle(handle_));
}

// Must directly follow the failed call, since another system call in between could replace the
// last error.
void File::Fail() { error_ = is_open() ? LastErrorText() : "not open"; }

bool File::Write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (is_open() && size > 0) {
    // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three calls. A short write just moves p forward and the loop goes on.
    DWORD chunk = DWORD(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    // Success with nothing written also ends the loop, which would otherwise spin forever.
    if (!WriteFile(AsHandle(handle_), p, chunk, &written, nullptr) || written == 0) break;
    p += written;
    size -= written;
  }
  // The size reaches 0 only once each byte is out. Writing zero bytes thus succeeds even on a file
  // that is not open.
  if (size == 0) return true;
  Fail();
  return false;
}

// One system call of at most 1 GiB, so the result may be less than size and the caller has to
// loop. 0 means the end of the file, -1 a failure with the reason in error_.
int64_t File::Read(void* data, size_t size) {
  DWORD n = 0;
  DWORD chunk = DWORD(std::min<size_t>(size, 1u << 30));
  if (is_open() && ReadFile(AsHandle(handle_), data, chunk, &n, nullptr)) return n;
  Fail();
  return -1;
}

int64_t File::Size() {
  LARGE_INTEGER size{};
  if (is_open() && GetFileSizeEx(AsHandle(handle_), &size)) return size.QuadPart;
  Fail();
  return -1;
}

bool File::Truncate(int64_t size) {
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = size;
  if (is_open() &&
      SetFileInformationByHandle(AsHandle(handle_), FileEndOfFileInfo, &info, sizeof(info))) {
    return true;
  }
  Fail();
  return false;
}

bool File::Close() {
  if (!is_open()) return false;
  // The member is cleared before the call, so the destructor cannot close the same handle again
  // even when CloseHandle fails.
  HANDLE h = AsHandle(std::exchange(handle_, kNoHandle));
  if (CloseHandle(h)) return true;
  error_ = LastErrorText();
  return false;
}

// First the folders are made, then a link standing at the name is removed, and then the file is
// opened without following links. The handle is checked once more at the end, because the name may
// have changed hands since its attributes were read.
File OpenForAppend(std::u16string_view path) {
  std::optional<AnchoredPath> file = ToAnchoredHostPath(path);
  std::optional<AnchoredPath> dir = file ? file->Parent() : std::nullopt;
  if (!dir || file->Name().empty()) return File::Failed("no host path for " + ToUtf8(path));
  if (!CreateDirectories(*dir)) return File::Failed("cannot make the folder of " + ToUtf8(path));
  const std::wstring host = win::Wide(ToUtf16(file->Full()));
  // These are the attributes of the name itself; a link is not followed.
  DWORD attributes = Attributes(host);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A link is nobody's partial file: it goes, and a new file takes its name.
    bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(host.c_str())
                                                           : DeleteFileW(host.c_str());
    if (!removed) return File::Failed(LastErrorText());
  }
  // The attributes still describe a link removed just above, so the reparse bit is tested again;
  // without that, a removed folder link would be refused as a folder.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Wine opens a folder for appending; Windows refuses. Refused here on both.
    return File::Failed("not a regular file");
  }
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end.
  HANDLE h =
      CreateFileW(host.c_str(), FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return File::Failed(LastErrorText());
  // The File owns the handle from here on, so the early return below closes it.
  File result{reinterpret_cast<intptr_t>(h)};
  if (!IsRegularFileHandle(h)) return File::Failed("not a regular file");
  return result;
}

// Follows links, unlike OpenForAppend.
File OpenForRead(std::u16string_view path) {
  std::optional<std::wstring> host = Host(path);
  if (!host) return File::Failed("no host path for " + ToUtf8(path));
  HANDLE h = CreateFileW(host->c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return File::Failed(LastErrorText());
  File result{reinterpret_cast<intptr_t>(h)};
  BY_HANDLE_FILE_INFORMATION info{};
  // The test is made on the open handle, so it speaks of the very file that will be read, whatever
  // happens to the name meanwhile.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return File::Failed("not a regular file");
  }
  return result;
}

std::optional<int64_t> FileSize(std::u16string_view path) {
  std::optional<std::wstring> host = Host(path);
  std::optional<BY_HANDLE_FILE_INFORMATION> info = host ? FollowedInfo(*host) : std::nullopt;
  if (!info || (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  // The shift binds tighter than the "or": a high half of 1 and a low half of 5 give 4294967301.
  // The high half is widened first, as a 32-bit value cannot be shifted by 32.
  return int64_t(uint64_t(info->nFileSizeHigh) << 32 | info->nFileSizeLow);
}

// Looks at the name itself, so a link whose target is gone still exists here, while FileSize and
// IsDirectory follow it and find nothing.
bool PathExists(std::u16string_view path) {
  std::optional<std::wstring> host = Host(path);
  return host && Attributes(*host) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(std::u16string_view path) {
  std::optional<std::wstring> host = Host(path);
  std::optional<BY_HANDLE_FILE_INFORMATION> info = host ? FollowedInfo(*host) : std::nullopt;
  return info && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Appends to both lists without clearing them. The order is whatever the file system gives.
bool ListDirectory(std::u16string_view dir, std::vector<std::u16string>* dirs,
                   std::vector<std::u16string>* files) {
  std::optional<std::wstring> host = Host(dir);
  if (!host) return false;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileExW((*host + L"\\*").c_str(), FindExInfoBasic, &entry,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  // Results are built on dir as the caller wrote it, not on the host path, so a bound letter stays
  // in them.
  std::u16string prefix(dir);
  if (prefix.empty() || prefix.back() != u'\\') prefix += u'\\';
  // FindFirstFileExW has already filled in the first entry, so it is handled before the next one
  // is asked for.
  do {
    std::wstring_view name(entry.cFileName);
    if (name == L"." || name == L"..") continue;
    std::u16string full = prefix + win::FromWide(name);
    // A directory link counts as a directory, as it would when followed.
    ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? dirs : files)->push_back(full);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return true;
}

bool RenameReplacing(std::u16string_view from, std::u16string_view to) {
  std::optional<AnchoredPath> source, target;
  if (!InSoundFolders(from, to, &source, &target)) return false;
  // Without MOVEFILE_COPY_ALLOWED: one rename on the same volume, never a copy.
  const std::wstring a = win::Wide(ToUtf16(source->Full()));
  const std::wstring b = win::Wide(ToUtf16(target->Full()));
  if (!win::ReplaceInUse(b, [&] {
        return MoveFileExW(a.c_str(), b.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      })) {
    win::Complain("cannot rename", from);
    return false;
  }
  return true;
}

// When the link succeeds, both names share one file, and a later write through one shows through
// the other. The copy made as a fallback has its own data.
bool LinkOrCopyReplacing(std::u16string_view from, std::u16string_view to) {
  std::optional<AnchoredPath> source, target;
  if (!InSoundFolders(from, to, &source, &target)) return false;
  const std::wstring a = win::Wide(ToUtf16(source->Full()));
  const std::wstring b = win::Wide(ToUtf16(target->Full()));
  DWORD attributes = Attributes(a);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    win::Complain("not a regular file:", from);
    return false;
  }
  // The second name is made beside the target and moved over it, so whatever stands at the
  // target (a link included) is replaced in one step.
  const std::wstring temporary = Beside(b);
  if (CreateHardLinkW(temporary.c_str(), a.c_str(), nullptr)) {
    if (MoveFileExW(temporary.c_str(), b.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    // The rename failed, so the extra name must go before the copy is tried, or it would stay
    // behind in the target's folder.
    DeleteFileW(temporary.c_str());
  }
  return CopyFileReplacing(from, to);  // no hard links on this file system, or across drives
}

// Within one volume this is a single rename. The source has to exist and the target must not; the
// target's missing parent folders are made.
bool MoveTree(std::u16string_view source, std::u16string_view target) {
  std::optional<AnchoredPath> from = ToAnchoredHostPath(source);
  std::optional<AnchoredPath> to = ToAnchoredHostPath(target);
  std::optional<AnchoredPath> parent = to ? to->Parent() : std::nullopt;
  if (!from || !parent) return false;
  const std::wstring a = win::Wide(ToUtf16(from->Full()));
  const std::wstring b = win::Wide(ToUtf16(to->Full()));
  if (Attributes(a) == INVALID_FILE_ATTRIBUTES) return false;
  if (Attributes(b) != INVALID_FILE_ATTRIBUTES) return false;  // never merge or replace
  if (!CreateDirectories(*parent)) return false;
  if (MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails with this error, and only then is
  // copying the answer. It is read before any other call can change it.
  if (GetLastError() != ERROR_NOT_SAME_DEVICE) {
    win::Complain("cannot move", source);
    return false;
  }
  // Another volume: copy beside the target, publish it with one rename, and remove the source
  // only once the copy is whole.
  const std::u16string partial = std::u16string(target) + u".moving";
  // Leftovers of an interrupted move would otherwise be mixed into the new copy.
  RemoveTree(partial);
  if (!CopyTree(std::u16string(source), partial) || !RenameReplacing(partial, target)) {
    RemoveTree(partial);
    return false;
  }
  // By now the target is complete; false here means only that the source could not be fully
  // removed.
  return RemoveTree(source);
}

// The working directory belongs to the whole process, so relative paths change their meaning on
// other threads too.
bool SetWorkingDirectory(std::u16string_view dir) {
  std::optional<std::wstring> host = Host(dir);
  if (host && SetCurrentDirectoryW(host->c_str())) return true;
  if (host) win::Complain("cannot enter", dir);
  return false;
}

}  // namespace kivelo::platform
