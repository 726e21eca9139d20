/*
 * Builds the Windows paths of the user's folders and creates uniquely named temporary files in a
 * given folder.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/drives.h"
#include "platform/known_folders.h"
#include "platform/prefix.h"
#include "platform/system_info.h"
#include "platform/utf.h"

namespace kivelo::platform {

std::u16string SpecialFolderPath(SpecialFolder folder) {
  PrefixDir();  // the folders are made with the prefix
  std::u16string user = u"C:\\users\\" + ToUtf16(UserName());
  switch (folder) {
    case SpecialFolder::kAppData:
      return user + u"\\AppData\\Roaming";
    case SpecialFolder::kLocalAppData:
      return user + u"\\AppData\\Local";
    case SpecialFolder::kDocuments:
      return user + u"\\Documents";
    case SpecialFolder::kDesktop:
      return user + u"\\Desktop";
    case SpecialFolder::kTemp:
      return user + u"\\AppData\\Local\\Temp";
    case SpecialFolder::kSystem:
      return u"C:\\windows\\system32";
  }
  return {};
}

std::u16string TempDirectory() { return SpecialFolderPath(SpecialFolder::kTemp) + u"\\"; }

std::optional<std::u16string> CreateTempFileIn(std::u16string_view dir,
                                               std::u16string_view prefix) {
  std::u16string base(dir);
  if (!base.empty() && base.back() != u'\\') base += u'\\';
  // At most three characters of the prefix are used: "setup" with the number 0x1A2B gives
  // "set1A2B.TMP".
  base += prefix.substr(0, 3);
  // Windows starts from the clock and counts up until a name is free; 0 is never used.
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  unsigned start = unsigned(ticks ^ getpid()) & 0xFFFF;
  // Tries each 16-bit value once. From a start of 0xFFFF the count wraps to 0, which is skipped,
  // and goes on with 1.
  for (unsigned i = 0; i < 0x10000; ++i) {
    unsigned unique = (start + i) & 0xFFFF;
    if (unique == 0) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", unique);
    std::u16string name = base + ToUtf16(hex) + u".TMP";
    auto host = ToHostPath(name);
    if (!host) return std::nullopt;
    // O_EXCL makes the check and the creation one step, so two processes cannot get the same name;
    // the empty file stays and keeps the name taken.
    int fd = open(host->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    // A taken name moves the count on; another error, such as a missing folder, ends the search.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kivelo::platform
