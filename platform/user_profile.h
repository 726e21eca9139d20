// Whose profile and whose hive the per-user state goes to: the special folders of the user
// (SpecialFolderPath) and HKEY_CURRENT_USER (RegRoot::kCurrentUser). An elevated installer may
// run as another account than the one on the desktop (an administrator's password typed for a
// standard user): the product is that desktop user's, so its per-user folders and values must
// be too. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivelo::platform {

// Stable numbers; add new values only at the end.
enum class ProfileOwner : uint8_t {
  kOwn = 0,          // this process's own account is the desktop user, or there is no desktop
  kDesktopUser = 1,  // another account: the desktop user's folders and hive are used
  kRefused = 2,      // another account whose folders or hive cannot be reached: do not install
};

struct ProfileDecision {
  ProfileOwner owner = ProfileOwner::kOwn;
  std::u16string message;  // for kRefused: what the user is told, before anything is written
};

// The rule, on plain facts: `token_user_sid` is this process's account (a string SID),
// `desktop_user_sid` the account of the desktop's shell process (none without a desktop shell:
// a service session, a shell not started; empty when there is a shell whose account cannot be
// read), and `desktop_profile_opens` whether that account's known folders and loaded hive
// could be opened from here.
ProfileDecision DecideProfileOwner(std::u16string_view token_user_sid,
                                   const std::optional<std::u16string>& desktop_user_sid,
                                   bool desktop_profile_opens);

// Finds the facts, decides, and for kDesktopUser points SpecialFolderPath and
// RegRoot::kCurrentUser at the desktop user from then on (the temporary directory stays this
// process's own). Call once on the main thread before anything reads or writes per-user state;
// a later call decides again. The emulated machine has one user: always kOwn there.
ProfileDecision SettleProfileOwner();

// True when this process runs as the local system account (deployment tools), whose profile
// no user ever sees.
bool RunsAsLocalSystem();

}  // namespace kivelo::platform
