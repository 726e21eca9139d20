/*
 * Answers questions about the Windows version, the running program's file and the user's folders.
 * Most of the texts go through Remembered, each with its own slot and mutex, so a non-empty answer
 * stays fixed for the life of the process while an empty one is asked for again.
 */
#include "util/system_util.h"

#include <mutex>

#include "platform/known_folders.h"
#include "platform/system_info.h"

namespace kivelo {
namespace {

// A process-wide text computed on first use and kept once it is not empty.
template <typename Compute>
std::u16string Remembered(std::u16string& slot, std::mutex& mutex, Compute compute) {
  // Held while compute runs, so compute must not come back to the same mutex.
  std::lock_guard lock(mutex);
  if (slot.empty()) slot = compute();
  return slot;
}

}  // namespace

bool IsWindowsVersionAtLeast(unsigned major, unsigned minor) {
  platform::WindowsVersion v = platform::GetWindowsVersion();
  // The minor number counts only when the majors are equal: 10.0 satisfies 6.3 although 0 is below
  // 3.
  return v.major > major || (v.major == major && v.minor >= minor);
}

std::u16string ModuleFilePath() {
  static std::mutex mutex;
  static std::u16string slot;
  return Remembered(slot, mutex, [] { return platform::ExecutablePath(); });
}

std::u16string ModuleFileName() {
  static std::mutex mutex;
  static std::u16string slot;
  return Remembered(slot, mutex, [] {
    // Takes ModuleFilePath's mutex while holding this one. The nesting runs one way, from base
    // name to file name to path, so it cannot deadlock.
    std::u16string path = ModuleFilePath();
    size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
  });
}

std::u16string ModuleBaseName() {
  static std::mutex mutex;
  static std::u16string slot;
  return Remembered(slot, mutex, [] {
    std::u16string name = ModuleFileName();
    // Only the last extension goes: "setup.1.exe" gives "setup.1".
    size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
  });
}

std::u16string AppDataDir() {
  static std::mutex mutex;
  static std::u16string slot;
  return Remembered(slot, mutex,
                    [] { return platform::SpecialFolderPath(platform::SpecialFolder::kAppData); });
}

std::u16string DocumentsDir() {
  static std::mutex mutex;
  static std::u16string slot;
  return Remembered(
      slot, mutex, [] { return platform::SpecialFolderPath(platform::SpecialFolder::kDocuments); });
}

std::u16string DesktopDir() {
  // Not remembered, so a desktop folder moved during the run can be noticed.
  return platform::SpecialFolderPath(platform::SpecialFolder::kDesktop);
}

}  // namespace kivelo
