/*
 * Sleeps in one poll on two descriptors, an inotify queue for the folder tree and a pidfd for the
 * process, and asks the condition again after each wake-up. The watches are set before the
 * condition is first asked, so a change made in between is queued and not lost. Both descriptors
 * are closed on every return path.
 */
#include "tests/support/file_events.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace kivelo::test {

namespace fs = std::filesystem;

bool WaitForFileChange(const std::string& root, const std::function<bool()>& ready,
                       std::chrono::milliseconds limit, pid_t pid) {
  // Non-blocking, so that the read loop below ends once the queue is empty instead of hanging
  // there.
  const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // Through syscall: Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
  const int ended = pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
  if (changes < 0 || (pid > 0 && ended < 0)) {
    ADD_FAILURE() << "cannot watch " << root << " or process " << pid << ": "
                  << std::strerror(errno);
    if (changes >= 0) close(changes);
    if (ended >= 0) close(ended);
    return false;
  }
  constexpr uint32_t kChanges =
      IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ONLYDIR;
  // Events carry a watch descriptor and a bare name; this map gives back the folder's path.
  std::map<int, std::string> watched;
  // A folder is watched before it is read, so nothing made in it escapes both.
  auto watch_tree = [&](const std::string& top) {
    const int wd = inotify_add_watch(changes, top.c_str(), kChanges);
    if (wd >= 0) watched[wd] = top;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
      // is_directory follows links, so links to folders need the second test to stay unwatched.
      if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
      const int sub = inotify_add_watch(changes, it->path().c_str(), kChanges);
      if (sub >= 0) watched[sub] = it->path();
    }
  };
  watch_tree(root);
  const auto end = std::chrono::steady_clock::now() + limit;
  bool held = ready();
  while (!held) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wake[2] = {{changes, POLLIN, 0}, {ended, POLLIN, 0}};
    // An interrupted poll is no failure: the loop reads what is there and computes the remaining
    // time anew.
    if (poll(wake, ended >= 0 ? 2 : 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      break;
    }
    alignas(inotify_event) char events[64 * 1024];
    ssize_t n;
    while ((n = read(changes, events, sizeof events)) > 0) {
      for (char* p = events; p < events + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len > 0 &&
            watched.contains(e->wd)) {
          // The whole subtree is walked: if "a/b/c" is made quickly, only "a" raises an event, as
          // "b" appeared before "a" was watched.
          watch_tree(watched[e->wd] + "/" + e->name);
        }
        // Records vary in size; len counts the name with its padding.
        p += sizeof(inotify_event) + e->len;
      }
    }
    // Asked before the end of the process is looked at, so that its last write still counts.
    held = ready();
    if (ended >= 0 && wake[1].revents != 0) break;  // the process has ended: nothing more comes
  }
  close(changes);
  if (ended >= 0) close(ended);
  return held;
}

}  // namespace kivelo::test
