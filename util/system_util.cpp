#include "util/system_util.h"

#include <mutex>

#include "platform/known_folders.h"
#include "platform/system_info.h"

namespace kivelo {
namespace {

// A process-wide text computed on first use and kept once it is not empty (an empty one is
// asked for again: the folder may not have been there yet).
class RememberedText {
 public:
  template <typename Compute>
  std::u16string Get(Compute compute) {
    std::lock_guard lock(mutex_);
    if (text_.empty()) text_ = compute();
    return text_;
  }

 private:
  std::mutex mutex_;
  std::u16string text_;
};

}  // namespace

bool IsWindowsVersionAtLeast(unsigned major, unsigned minor) {
  platform::WindowsVersion v = platform::GetWindowsVersion();
  // The minor number counts only when the majors are equal: 10.0 satisfies 6.3 although 0 is below
  // 3.
  return v.major > major || (v.major == major && v.minor >= minor);
}

std::u16string ModuleFilePath() {
  static RememberedText path;
  return path.Get([] { return platform::ExecutablePath(); });
}

std::u16string ModuleFileName() {
  static RememberedText name;
  return name.Get([] {
    std::u16string path = ModuleFilePath();
    return path.substr(path.rfind(u'\\') + 1);  // npos + 1: all of it
  });
}

std::u16string ModuleBaseName() {
  static RememberedText base;
  return base.Get([] {
    std::u16string name = ModuleFileName();
    return name.substr(0, name.rfind(u'.'));  // npos: all of it
  });
}

std::u16string AppDataDir() {
  static RememberedText dir;
  return dir.Get([] { return platform::SpecialFolderPath(platform::SpecialFolder::kAppData); });
}

std::u16string DocumentsDir() {
  static RememberedText dir;
  return dir.Get([] { return platform::SpecialFolderPath(platform::SpecialFolder::kDocuments); });
}

std::u16string DesktopDir() {
  // Not remembered, so a desktop folder moved during the run can be noticed.
  return platform::SpecialFolderPath(platform::SpecialFolder::kDesktop);
}

}  // namespace kivelo
