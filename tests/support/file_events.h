// Waiting for what another process does to files, without polling.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace kivelo::test {

// Waits until `ready` holds. It is asked at once, then again whenever something changes in the
// folder tree under `root` (inotify; folders that appear are watched too) and when the process
// `pid` ends (its pidfd; -1 for none, after which nothing more is waited for). Gives up after
// `limit`. Whether `ready` held; a failure to watch is a test failure.
bool WaitForFileChange(const std::string& root, const std::function<bool()>& ready,
                       std::chrono::milliseconds limit, pid_t pid = -1);

}  // namespace kivelo::test
