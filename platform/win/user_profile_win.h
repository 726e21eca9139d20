// The account whose per-user state the Windows backend uses (platform/user_profile.h); not part
// of the platform interface.
#pragma once

#include <string_view>

#include "platform/win/windows_api.h"

namespace kivelo::platform::win {

// The token SHGetKnownFolderPath resolves the user's folders with; null for this process's own.
HANDLE ProfileToken();
// The key that RegRoot::kCurrentUser's paths are opened under: HKEY_CURRENT_USER, or the
// desktop user's HKEY_USERS\<sid>.
HKEY CurrentUserRoot();

// Points the per-user state at the account of `token` (opened with TOKEN_QUERY and
// TOKEN_IMPERSONATE), whose loaded hive is HKEY_USERS\<sid>; takes the token. False, with
// nothing changed and the token closed, when that user's application data folder or hive
// cannot be opened. Handles once in use stay open for the process's life: another thread may
// still hold them.
bool UseProfileOf(HANDLE token, std::wstring_view sid);
// Back to this process's own folders and HKEY_CURRENT_USER.
void UseOwnProfile();

// The string SID of the token's user; empty when it cannot be read.
std::wstring TokenUserSid(HANDLE token);

}  // namespace kivelo::platform::win
