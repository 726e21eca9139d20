/*
 * Derives an earlier installation's modules from a fixed list or its subdirectories, and its
 * generation from the version text.
 */
#include "system/earlier_installation.h"

#include <algorithm>

#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {

void ProtectedComponentNames(std::vector<std::u16string>* names) {
  *names = {u"WallPaper", u"Companion", u"Dock"};
}

void ListComponentDirs(std::u16string_view install_dir, std::vector<std::u16string>* names) {
  names->clear();
  if (install_dir.empty()) return;
  std::u16string dir = StripBackslash(install_dir);
  std::vector<std::u16string> dirs, files;
  if (!ListDirectory(dir, &dirs, &files)) return;
  for (const auto& path : dirs) {
    // Cuts off the directory and one separator, hence the stripped backslash: with "C:\A",
    // "C:\A\Dock" gives "Dock".
    std::u16string name = path.substr(dir.size() + 1);
    if (name == u"Browser" || name == u"Main") continue;
    if (std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
  }
}

int32_t LeadingVersionNumber(std::u16string_view version) {
  // Without a dot, substr keeps the whole text.
  return LeadingInt32(version.substr(0, version.find(u'.')));
}

}  // namespace kivelo
