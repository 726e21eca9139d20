// The desktop user is the owner of the shell window's process (Explorer), as for the
// unelevated start: an elevated installer whose own account differs (over-the-shoulder
// elevation) resolves that user's folders with the shell's token and writes that user's
// values under HKEY_USERS\<sid>, loaded while the user is logged on.
#include "platform/win/user_profile_win.h"

#include <sddl.h>

#include <mutex>
#include <optional>
#include <vector>

#include "platform/user_profile.h"

namespace kivelo::platform {
namespace win {
namespace {

struct ProfileState {
  std::mutex lock;
  HANDLE token = nullptr;
  HKEY user_root = nullptr;
};

ProfileState& State() {
  static ProfileState state;
  return state;
}

std::vector<uint8_t> UserOfToken(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
  std::vector<uint8_t> buffer(size);
  if (size == 0 || !GetTokenInformation(token, ::TokenUser, buffer.data(), size, &size)) return {};
  return buffer;
}

// False when there is no desktop shell (a service session, the shell not started); else true,
// with the shell process's token in *token, null when it cannot be opened.
bool ShellProcessToken(HANDLE* token) {
  *token = nullptr;
  HWND shell = GetShellWindow();
  DWORD pid = 0;
  if (!shell || !GetWindowThreadProcessId(shell, &pid) || pid == 0) return false;
  ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid() ||
      !OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, token)) {
    Complain("profile: cannot read the desktop shell's account", u"", GetLastError());
    *token = nullptr;
  }
  return true;
}

bool FolderOpens(HANDLE token) {
  wchar_t* path = nullptr;
  const bool ok = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, token, &path) == S_OK;
  CoTaskMemFree(path);
  return ok;
}

HKEY OpenUserHive(std::wstring_view sid) {
  HKEY key = nullptr;
  const std::wstring name(sid);
  if (RegOpenKeyExW(HKEY_USERS, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

}  // namespace

HANDLE ProfileToken() {
  std::lock_guard hold(State().lock);
  return State().token;
}

HKEY CurrentUserRoot() {
  std::lock_guard hold(State().lock);
  return State().user_root ? State().user_root : HKEY_CURRENT_USER;
}

bool UseProfileOf(HANDLE token, std::wstring_view sid) {
  HKEY hive = sid.empty() ? nullptr : OpenUserHive(sid);
  if (!hive || !FolderOpens(token)) {
    if (hive) RegCloseKey(hive);
    CloseHandle(token);
    return false;
  }
  std::lock_guard hold(State().lock);
  State().token = token;
  State().user_root = hive;
  return true;
}

void UseOwnProfile() {
  std::lock_guard hold(State().lock);
  State().token = nullptr;
  State().user_root = nullptr;
}

std::wstring TokenUserSid(HANDLE token) {
  std::vector<uint8_t> user = UserOfToken(token);
  if (user.empty()) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text))
    return {};
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

}  // namespace win

ProfileDecision SettleProfileOwner() {
  win::UseOwnProfile();
  win::ScopedHandle own;
  {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) own.Reset(token);
  }
  const std::wstring own_sid = own.valid() ? win::TokenUserSid(own.get()) : L"";
  HANDLE shell_token = nullptr;
  const bool has_shell = win::ShellProcessToken(&shell_token);
  win::ScopedHandle shell(shell_token);
  std::optional<std::u16string> desktop_sid;
  if (has_shell) desktop_sid = shell.valid() ? win::FromWide(win::TokenUserSid(shell.get())) : u"";
  // Opening the other user's folders and hive is the proof: only then is it decided for them.
  const bool other = desktop_sid && !desktop_sid->empty() && *desktop_sid != win::FromWide(own_sid);
  const bool opens = other && win::UseProfileOf(shell.Release(), win::Wide(*desktop_sid));
  ProfileDecision decision = DecideProfileOwner(win::FromWide(own_sid), desktop_sid, opens);
  if (decision.owner != ProfileOwner::kDesktopUser) win::UseOwnProfile();
  return decision;
}

bool RunsAsLocalSystem() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  win::ScopedHandle token(raw);
  std::vector<uint8_t> user = win::UserOfToken(token.get());
  return !user.empty() &&
         IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, WinLocalSystemSid);
}

}  // namespace kivelo::platform
