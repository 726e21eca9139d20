// Windows paths (from the manifest, the registry, the command line) translated to host paths:
// the result always lies inside the root of the drive the path names, and a path without a
// drive root (empty, "\x", "x", "C:x": they would depend on the current directory) gives no
// host path at all.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_prefix.h"
#include "fuzz/fuzz_text.h"
#include "platform/drives.h"
#include "platform/utf.h"

namespace {

namespace fs = std::filesystem;

std::string g_root_c;
std::string g_root_d;

void Check(bool condition, const char* what, std::u16string_view path) {
  kivelo::fuzz::Check(condition,
                      std::string(what) + ": \"" + kivelo::platform::ToUtf8(path) + "\"");
}

// Slashes count as backslashes.
std::u16string Backslashed(std::u16string_view path) {
  std::u16string p(path);
  for (auto& c : p) {
    if (c == u'/') c = u'\\';
  }
  return p;
}

// The letter of a path that starts with a drive root ("C:\", after a "\\?\" prefix); 0 for
// any other path.
char16_t RootDrive(std::u16string_view path) {
  std::u16string p = Backslashed(path);
  if (p.starts_with(u"\\\\?\\")) p.erase(0, 4);
  if (p.size() < 3 || p[1] != u':' || p[2] != u'\\') return 0;
  char16_t c = p[0];
  if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return c >= u'A' && c <= u'Z' ? c : 0;
}

bool Inside(const std::string& host, const std::string& root) {
  if (host != root && !host.starts_with(root + "/")) return false;
  // No component may step out or be empty: the text is final, not resolved again.
  for (const fs::path& part : fs::path(host.substr(root.size()))) {
    if (part == ".." || part == ".") return false;
  }
  return host.find("//") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string prefix = kivelo::fuzz::MakeFuzzPrefix({{'C', "drive_c"}, {'D', "data/drive_d"}});
  g_root_c = prefix + "/drive_c";
  g_root_d = prefix + "/data/drive_d";
  std::error_code ec;
  for (const char* dir : {"/users/fuzz/Documents", "/Program Files/Kivelo", "/windows"}) {
    fs::create_directories(g_root_c + dir, ec);
  }
  fs::create_directories(g_root_d + "/Games/Kivelo", ec);
  fs::create_directories(prefix + "/data/outside", ec);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string path = kivelo::fuzz::TextFromInput(data, size);
  std::optional<std::string> host = kivelo::platform::ToHostPath(path);
  char16_t letter = RootDrive(path);
  Check(letter != 0 || !host, "a path without a drive root has no host path", path);
  if (!host) return 0;
  Check(letter == u'C' || letter == u'D', "only mapped drives give a host path", path);
  Check(Inside(*host, letter == u'C' ? g_root_c : g_root_d), "inside the drive's root", path);
  return 0;
}
