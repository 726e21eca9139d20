// The access of the folders the installer makes where others may write: shared between the
// sources of platform/win; not part of the platform interface (callers use platform/files.h).
#pragma once

#include <memory>

#include "platform/win/windows_api.h"

namespace kivelo::platform::win {

enum class FolderAccess {
  // Administrators and SYSTEM only (full control), not inherited from above: a folder of
  // programs that are started elevated, which nobody else may add to or change.
  kAdministratorsOnly,
  // Administrators and SYSTEM full control, the installing user modify, Users read and
  // execute, not inherited: a folder made directly under a drive's root, whose own access
  // ("Authenticated Users: modify" below a data drive's root) would let any local account
  // replace what is installed there.
  kBelowDriveRoot,
};

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreeDeleter>;

// A self-relative descriptor with that protected DACL, inherited by everything made inside
// (files and folders); null, with a diagnostic line, when it cannot be made.
SecurityDescriptor FolderSecurity(FolderAccess access);

}  // namespace kivelo::platform::win
