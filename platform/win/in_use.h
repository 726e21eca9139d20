// Files in use on Windows (platform/in_use_retry.h): what counts as in use, and the replacing
// and deleting that wait for such a file and rename it aside when it stays in use. Shared
// between the Windows sources (the platform layer's and the extractor's); not part of the
// platform interface.
#pragma once

#include <functional>
#include <string>

#include "platform/in_use_retry.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform::win {

// The result of a Windows call on the file `path` that returned `ok`: on failure, the calling
// thread's last error (kept) tells in use (a sharing or lock violation, access denied: what
// another process's open handle or a running image answers, for a regular file at `path`)
// from any other failure.
Attempt AttemptOf(bool ok, const std::wstring& path);

// Puts a new file in the place of `target` through `replace` (a call that renames the new file
// over it: true when done, the last error set when not), tried again while the target is in
// use. A regular file still in use then (a running program can be renamed, not replaced) is renamed
// aside and `replace` is made once more; the file set aside is deleted, or, while still in
// use, at the system's next start (NoteRemovalAtRestart). False, with the last error of the
// failure, when the target could not be replaced; it is then as it was.
bool ReplaceInUse(const std::wstring& target, const std::function<bool()>& replace);

// Deletes the file the same way: tried again while in use, then renamed aside and deleted at
// the system's next start. False, with the last error, when it is still at its name.
bool DeleteInUse(const std::wstring& path);

}  // namespace kivelo::platform::win
