// The Windows side of HeldFile: CreateFileW with read sharing only, so that while the handle is
// open every open for writing or deleting fails with a sharing violation (and so every rename
// of the file or over it, and every delete); reads through the handle at explicit offsets.
#include <utility>
#include <vector>

#include "platform/held_file.h"
#include "platform/utf.h"
#include "platform/win/anchored_files.h"
#include "platform/win/in_use.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool IsRegularFile(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, info) &&
         !(info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

}  // namespace

std::optional<HeldFile> HeldFile::Open(std::u16string_view path) {
  std::optional<AnchoredPath> file = path.empty() ? std::nullopt : ToAnchoredHostPath(path);
  std::optional<AnchoredPath> parent = file ? file->Parent() : std::nullopt;
  if (!parent || !CheckDirectories(*parent)) {
    win::Complain("cannot hold (no sound folder)", path, ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  const std::wstring host = win::Wide(ToUtf16(file->Full()));
  win::ScopedHandle h;
  // A scanner that has the fresh file open for writing is waited for, within the bound.
  // FILE_FLAG_OPEN_REPARSE_POINT: a link at the name is opened itself, and refused below.
  RetryWhileInUse([&] {
    h.Reset(CreateFileW(host.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return win::AttemptOf(h.valid(), host);
  });
  if (!h.valid()) {
    win::Complain("cannot hold", path);
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!IsRegularFile(h.get(), &info)) {
    win::Complain("cannot hold (not a regular file)", path, ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  return HeldFile(reinterpret_cast<intptr_t>(h.Release()), std::u16string(path));
}

HeldFile::~HeldFile() {
  if (handle_ != kNoHandle) CloseHandle(AsHandle(handle_));
}

bool HeldFile::ReadAll(const std::function<void(const uint8_t*, size_t)>& consume) const {
  std::vector<uint8_t> buffer(64 * 1024);
  for (uint64_t at = 0;;) {
    // The offset goes with each read, so the handle's own position never matters.
    OVERLAPPED where{};
    where.Offset = DWORD(at);
    where.OffsetHigh = DWORD(at >> 32);
    DWORD n = 0;
    if (!ReadFile(AsHandle(handle_), buffer.data(), DWORD(buffer.size()), &n, &where)) {
      return GetLastError() == ERROR_HANDLE_EOF;
    }
    if (n == 0) return true;
    consume(buffer.data(), n);
    at += n;
  }
}

bool HeldFile::IsStillAt() const {
  std::optional<AnchoredPath> file = ToAnchoredHostPath(path_);
  std::optional<AnchoredPath> parent = file ? file->Parent() : std::nullopt;
  if (!parent || !CheckDirectories(*parent)) return false;
  // Attributes only: no access that our own read-only sharing would refuse.
  win::ScopedHandle named(
      CreateFileW(win::Wide(ToUtf16(file->Full())).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION held{}, there{};
  return named.valid() && GetFileInformationByHandle(AsHandle(handle_), &held) &&
         IsRegularFile(named.get(), &there) && SameFile(held, there);
}

}  // namespace kivelo::platform
