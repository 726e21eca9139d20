#include "platform/random_internal.h"
#include "platform/utf.h"
#include "platform/win/anchored_files.h"
#include "platform/win/in_use.h"

namespace kivelo::platform::win {
namespace {

// What access denied can mean "in use" for: a regular file that is not read-only (a read-only
// one, a directory or a link are refused so whoever holds them).
bool IsPlainFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes &
           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY));
}

// A new name beside the file, for moving it out of the way: same folder, same volume, so the
// rename is one step.
std::wstring AsideName(const std::wstring& path) {
  return path + L".kivelo-old-" + Wide(ToUtf16(RandomSuffix()));
}

// The file set aside goes now if it can, else when the system next starts (which needs
// administrator rights, which the installer has).
void RemoveAside(const std::wstring& aside) {
  if (DeleteFileW(aside.c_str())) return;
  if (MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    NoteRemovalAtRestart();
    return;
  }
  Complain("cannot have the file set aside removed at the next start:", FromWide(aside));
}

// Renames the file in use aside, runs `step` in its place, and puts it back when the step
// fails. True when `step` succeeded.
bool InPlaceOfAside(const std::wstring& path, const std::function<bool()>& step) {
  if (!IsPlainFile(path)) return false;
  const std::wstring aside = AsideName(path);
  if (!MoveFileExW(path.c_str(), aside.c_str(), 0)) return false;
  if (!step()) {
    const DWORD error = GetLastError();
    if (!MoveFileExW(aside.c_str(), path.c_str(), 0)) {
      Complain("cannot put back the file set aside:", FromWide(path));
    }
    SetLastError(error);
    return false;
  }
  RemoveAside(aside);
  return true;
}

}  // namespace

Attempt AttemptOf(bool ok, const std::wstring& path) {
  if (ok) return Attempt::kDone;
  const DWORD error = GetLastError();
  Attempt result = Attempt::kFailed;
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
    case ERROR_USER_MAPPED_FILE:
      // A directory, link or read-only file there is refused so too; it is not in use.
      result = IsPlainFile(path) ? Attempt::kInUse : Attempt::kFailed;
      break;
    default:
      break;
  }
  SetLastError(error);
  return result;
}

bool ReplaceInUse(const std::wstring& target, const std::function<bool()>& replace) {
  DWORD error = ERROR_SUCCESS;
  Attempt result = RetryWhileInUse([&] {
    Attempt a = AttemptOf(replace(), target);
    error = GetLastError();
    return a;
  });
  if (result == Attempt::kDone) return true;
  if (result == Attempt::kInUse && InPlaceOfAside(target, replace)) return true;
  SetLastError(error);
  return false;
}

bool DeleteInUse(const std::wstring& path) {
  DWORD error = ERROR_SUCCESS;
  Attempt result = RetryWhileInUse([&] {
    Attempt a = AttemptOf(DeleteFileW(path.c_str()), path);
    error = GetLastError();
    return a;
  });
  if (result == Attempt::kDone) return true;
  if (result == Attempt::kInUse && InPlaceOfAside(path, [] { return true; })) return true;
  SetLastError(error);
  return false;
}

}  // namespace kivelo::platform::win
