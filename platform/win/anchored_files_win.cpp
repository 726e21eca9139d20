#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/random_internal.h"
#include "platform/utf.h"
#include "platform/win/anchored_files.h"
#include "platform/win/folder_security.h"
#include "platform/win/in_use.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {
namespace {

std::wstring WidePath(const std::string& host_path) { return win::Wide(ToUtf16(host_path)); }

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '\\' || dir.back() == '/') return dir + name;
  return dir + "\\" + name;
}

// A junction carries the directory attribute too, so that bit alone would let it pass.
bool IsLinkOrNotDirectory(DWORD attributes) {
  return !(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Creates one directory. One made right under a drive's root gets its own protected access
// instead of the root's, which lets every local account modify what is made below it; one
// made with `access` gets that.
bool CreateOneDirectory(const std::wstring& path, bool below_root,
                        std::optional<win::FolderAccess> access = std::nullopt) {
  if (below_root && !access) access = win::FolderAccess::kBelowDriveRoot;
  win::SecurityDescriptor descriptor = access ? win::FolderSecurity(*access) : nullptr;
  if (access && !descriptor) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  return CreateDirectoryW(path.c_str(), descriptor ? &attributes : nullptr);
}

// Walks from the root to the directory one component at a time, creating what is missing when
// asked; a reparse point or a file on the way ends the walk.
bool WalkDirectory(const AnchoredPath& dir, bool create) {
  std::wstring root = WidePath(dir.root);
  DWORD attributes = GetFileAttributesW(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && create) {
    // The root is trusted as it is: made the ordinary way.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(root), ec);
    attributes = GetFileAttributesW(root.c_str());
  }
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    win::Complain("cannot open directory", ToUtf16(dir.root));
    return false;
  }
  std::string path = dir.root;
  bool below_root = true;
  for (const std::string& part : dir.Components()) {
    path = Join(path, part);
    std::wstring wide = WidePath(path);
    attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && create) {
      if (!CreateOneDirectory(wide, below_root) && GetLastError() != ERROR_ALREADY_EXISTS) {
        win::Complain("cannot create directory", ToUtf16(path));
        return false;
      }
      attributes = GetFileAttributesW(wide.c_str());
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (create) win::Complain("cannot open directory", ToUtf16(path));
      return false;
    }
    if (IsLinkOrNotDirectory(attributes)) {
      std::fprintf(stderr, "kivelo: not a directory (or a link): %s\n", path.c_str());
      return false;
    }
    below_root = false;
  }
  return true;
}

bool WriteAll(HANDLE file, const char* data, size_t size) {
  while (size > 0) {
    // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB.
    DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
    DWORD written = 0;
    // Zero bytes written counts as failure, as the loop would otherwise never end.
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool ReplaceVia(const AnchoredPath& file, const std::function<bool(HANDLE)>& fill) {
  std::optional<AnchoredPath> parent = file.Parent();
  if (!parent || file.Name().empty() || !WalkDirectory(*parent, /*create=*/true)) return false;
  const std::string dir = parent->Full();
  const std::string target = file.Full();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string suffix = RandomSuffix();
    if (suffix.empty()) {
      win::Complain("no random name for a new file beside", ToUtf16(target));
      return false;
    }
    const std::string temp = Join(dir, "." + file.Name() + "." + suffix + ".tmp");
    win::ScopedHandle out(CreateFileW(WidePath(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      win::Complain("cannot create", ToUtf16(temp));
      return false;
    }
    bool ok = fill(out.get()) && FlushFileBuffers(out.get());
    out.Reset();
    if (ok) {
      ok = win::ReplaceInUse(WidePath(target), [&] {
        return MoveFileExW(WidePath(temp).c_str(), WidePath(target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      });
      if (!ok) win::Complain("cannot replace", ToUtf16(target));
    } else {
      win::Complain("cannot write", ToUtf16(temp));
    }
    if (!ok) DeleteFileW(WidePath(temp).c_str());
    return ok;
  }
  return false;
}

// Removes the entry itself when it is a link; a directory with everything below it.
bool RemoveEntry(const std::string& path) {
  std::wstring wide = WidePath(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return win::DeleteInUse(wide);
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryW(wide.c_str());
  bool ok = true;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileExW((wide + L"\\*").c_str(), FindExInfoBasic, &entry,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring_view name(entry.cFileName);
      if (name == L"." || name == L"..") continue;
      ok = RemoveEntry(Join(path, ToUtf8(win::FromWide(name)))) && ok;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  return RemoveDirectoryW(wide.c_str()) && ok;
}

// The private directories this process made, held open without delete sharing until it
// removes them: nobody can rename one away and put a folder of their own at its name, where the
// installer would then write programs it starts elevated (and a planted library beside them).
class HeldDirectories {
 public:
  static HeldDirectories& Instance() {
    static HeldDirectories held;
    return held;
  }

  // FILE_LIST_DIRECTORY: access that takes part in sharing (attribute access alone does not).
  void Hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handles_.count(path)) return;
    HANDLE h = CreateFileW(WidePath(path).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      win::Complain("cannot hold directory", ToUtf16(path));
      return;
    }
    handles_[path] = h;
  }

  // Lets go of the held directories at `path` and below it, before they are removed.
  void ReleaseAt(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = handles_.begin(); it != handles_.end();) {
      const std::string& held = it->first;
      const bool below = held.size() > path.size() && held.compare(0, path.size(), path) == 0 &&
                         (held[path.size()] == '\\' || held[path.size()] == '/');
      if (held == path || below) {
        CloseHandle(it->second);
        it = handles_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, HANDLE> handles_;
};

}  // namespace

// `below` uses forward slashes: root "C:\data" with "a/b" gives "C:\data\a\b".
std::string AnchoredPath::Full() const {
  if (below.empty()) return root;
  std::string tail = below;
  for (auto& c : tail) {
    if (c == '/') c = '\\';
  }
  return Join(root, tail);
}

// The parent folder becomes the root, so only the last component is held to the link rules.
// "C:\x.txt" gives root "C:\" and below "x.txt"; a trailing separator leaves `below` empty.
AnchoredPath AnchorAtParent(const std::string& host_path) {
  size_t cut = host_path.find_last_of("\\/");
  if (cut == std::string::npos) return AnchoredPath{".", host_path};
  std::string parent = host_path.substr(0, cut);
  if (parent.size() == 2 && parent[1] == ':') parent += '\\';  // "C:" alone is relative
  return AnchoredPath{parent, host_path.substr(cut + 1)};
}

bool CreateDirectories(const AnchoredPath& dir) { return WalkDirectory(dir, /*create=*/true); }

bool CheckDirectories(const AnchoredPath& dir) { return WalkDirectory(dir, /*create=*/false); }

bool CreatePrivateDirectory(const AnchoredPath& dir) {
  std::optional<AnchoredPath> parent = dir.Parent();
  if (!parent || !WalkDirectory(*parent, /*create=*/true)) return false;
  const std::wstring wide = WidePath(dir.Full());
  if (!CreateOneDirectory(wide, parent->below.empty(), win::FolderAccess::kAdministratorsOnly) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    win::Complain("cannot create directory", ToUtf16(dir.Full()));
    return false;
  }
  // One that was there already is taken as it is, if it is a directory and no link.
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || IsLinkOrNotDirectory(attributes)) return false;
  HeldDirectories::Instance().Hold(dir.Full());
  return true;
}

bool ReplaceFile(const AnchoredPath& file, std::string_view contents) {
  return ReplaceVia(file,
                    [&](HANDLE out) { return WriteAll(out, contents.data(), contents.size()); });
}

bool ReplaceFileWithCopy(const AnchoredPath& source, const AnchoredPath& target) {
  std::optional<AnchoredPath> source_dir = source.Parent();
  if (!source_dir || !WalkDirectory(*source_dir, /*create=*/false)) return false;
  // Opens a link itself instead of its target, so the attributes below reveal it. They are read
  // from the handle, so the file tested is the file copied, and sharing only for reading keeps
  // writers out meanwhile.
  win::ScopedHandle in(CreateFileW(
      WidePath(source.Full()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!in.valid() || !GetFileInformationByHandle(in.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    std::fprintf(stderr, "kivelo: not a regular file: %s\n", source.Full().c_str());
    return false;
  }
  return ReplaceVia(target, [&](HANDLE out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(in.get(), buffer.data(), DWORD(buffer.size()), &n, nullptr)) return false;
      // A successful read of zero bytes marks the end of the file.
      if (n == 0) return true;
      if (!WriteAll(out, buffer.data(), n)) return false;
    }
  });
}

bool RemoveTree(const AnchoredPath& path) {
  std::optional<AnchoredPath> parent = path.Parent();
  if (!parent) return false;  // a root is never removed
  if (!WalkDirectory(*parent, /*create=*/false)) return false;
  HeldDirectories::Instance().ReleaseAt(path.Full());
  return RemoveEntry(path.Full());
}

}  // namespace kivelo::platform
