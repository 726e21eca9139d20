#include "platform/known_folders.h"
#include "platform/utf.h"
#include "platform/win/user_profile_win.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {

std::u16string SpecialFolderPath(SpecialFolder folder) {
  if (folder == SpecialFolder::kTemp) {
    std::u16string temp = TempDirectory();
    if (temp.size() > 3 && temp.back() == u'\\') temp.pop_back();
    return temp;
  }
  if (folder == SpecialFolder::kSystem) {
    // The system directory as a 32-bit program sees it is redirected; the name is the same.
    wchar_t dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    return n > 0 && n < MAX_PATH ? win::FromWide(std::wstring_view(dir, n)) : u"";
  }
  const KNOWNFOLDERID* id = &FOLDERID_RoamingAppData;
  switch (folder) {
    case SpecialFolder::kAppData:
      id = &FOLDERID_RoamingAppData;
      break;
    case SpecialFolder::kLocalAppData:
      id = &FOLDERID_LocalAppData;
      break;
    case SpecialFolder::kDocuments:
      id = &FOLDERID_Documents;
      break;
    case SpecialFolder::kDesktop:
      id = &FOLDERID_Desktop;
      break;
    default:
      break;
  }
  wchar_t* path = nullptr;
  std::u16string out;
  // The desktop user's folders when the installer runs as another account (user_profile.h).
  if (SHGetKnownFolderPath(*id, KF_FLAG_CREATE, win::ProfileToken(), &path) == S_OK)
    out = win::FromWide(path);
  CoTaskMemFree(path);
  return out;
}

std::u16string TempDirectory() {
  wchar_t dir[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  // Returning here on 0 also keeps back() below off an empty string.
  if (n == 0 || n > MAX_PATH) return {};
  std::u16string out = win::FromWide(std::wstring_view(dir, n));
  if (out.back() != u'\\') out += u'\\';
  return out;
}

std::optional<std::u16string> CreateTempFileIn(std::u16string_view dir,
                                               std::u16string_view prefix) {
  // GetTempFileName makes the name by the same rules and creates the file exclusively.
  wchar_t name[MAX_PATH];
  // The 0 makes the system pick a free number and create the file; another value would only build
  // a name.
  if (GetTempFileNameW(win::Wide(dir).c_str(), win::Wide(prefix.substr(0, 3)).c_str(), 0, name) ==
      0)
    return std::nullopt;
  return win::FromWide(name);
}

}  // namespace kivelo::platform
