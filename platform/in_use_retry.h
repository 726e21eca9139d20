// Replacing or removing a file that another process has open. Virus scanners and the search
// indexer open a fresh .exe or .dll for a moment, and a running program's image cannot be
// replaced: such a failure is tried again for a bounded time before it counts, and a file that
// stays in use is renamed aside and removed at the system's next start. The decisions are
// here; each backend says what "in use" is and does the renaming (on POSIX nothing is ever in
// use: a rename replaces an open file). Thread-safe.
#pragma once

#include <functional>
#include <optional>

namespace kivelo::platform {

// Process-wide; tests shorten them.
struct InUseRetrySettings {
  unsigned total_ms = 10000;         // how long a file in use is tried again
  unsigned first_pause_ms = 20;      // the first pause; each later one twice the one before,
  unsigned longest_pause_ms = 1000;  // up to this
};
InUseRetrySettings GetInUseRetrySettings();
void SetInUseRetrySettings(const InUseRetrySettings& settings);

// How one attempt ended: done, refused because another process has the file open (a sharing
// or lock violation, access denied on replacing), or failed for any other reason.
enum class Attempt { kDone, kInUse, kFailed };

// The pause before the next attempt, after `attempts` attempts of which the last ended with
// `last`, `elapsed_ms` after the first began; nullopt when there is none: done, failed for
// another reason, or in use with the next attempt past the total.
std::optional<unsigned> PauseBeforeNextAttempt(Attempt last, int attempts, unsigned elapsed_ms,
                                               const InUseRetrySettings& settings);

// Runs `attempt` until it is done, fails for another reason, or is still in use when the
// settings' total is spent: the last result. Sleeps between attempts on the calling thread.
Attempt RetryWhileInUse(const std::function<Attempt()>& attempt);

// The end of a file that stayed in use: renamed aside, and its removal left to the system's
// next start. Remembered for the process, so that the installation's end can say that a
// restart finishes the job.
void NoteRemovalAtRestart();
bool RemovalsWaitForRestart();

}  // namespace kivelo::platform
