#include <glib.h>
#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/drives.h"
#include "platform/posix/prefix_internal.h"
#include "platform/prefix.h"
#include "platform/random_internal.h"
#include "platform/system_info.h"

namespace kivelo::platform {
namespace {

std::string SystemIniFile() { return PrefixPath("system.ini"); }

std::string FormatGuid(const Guid& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

}  // namespace

WindowsVersion GetWindowsVersion() {
  WindowsVersion version;
  GKeyFile* kf = g_key_file_new();
  if (g_key_file_load_from_file(kf, SystemIniFile().c_str(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* text = g_key_file_get_string(kf, "windows", "version", nullptr)) {
      unsigned major = 0, minor = 0;
      if (std::sscanf(text, "%u.%u", &major, &minor) == 2) version = {major, minor};
      g_free(text);
    }
  }
  g_key_file_free(kf);
  return version;
}

bool SetWindowsVersion(WindowsVersion version) {
  std::string file = SystemIniFile();
  FileLock lock(file + ".lock", true);
  GKeyFile* kf = g_key_file_new();
  g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor);
  g_key_file_set_string(kf, "windows", "version", text.c_str());
  return SaveKeyFile(kf, file);
}

std::optional<Guid> NewGuid() {
  uint8_t b[16];
  if (!FillRandom(b, sizeof b)) return std::nullopt;
  b[6] = uint8_t((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  Guid g;
  g.data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  g.data2 = uint16_t(b[4] << 8 | b[5]);
  g.data3 = uint16_t(b[6] << 8 | b[7]);
  for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
  return g;
}

std::u16string ExecutablePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::u16string() : FromHostPath(exe.string());
}

std::string UserName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "user";
}

std::string HostMachineId() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  std::getline(in, id);
  bool hex = id.size() == 32;
  for (char c : id) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (!hex) {
    auto g = NewGuid();
    return g ? FormatGuid(*g) : std::string();
  }
  for (auto& c : id) c = char(std::tolower(static_cast<unsigned char>(c)));
  return id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) +
         "-" + id.substr(20);
}

void ReturnLargeBlocksWhenFreed() {
  // glibc maps blocks above its threshold and unmaps them when freed, but raises the threshold
  // to the size of each mapped block freed: after the first extraction every later dictionary
  // came from the heap of its thread's arena and stayed there. A fixed threshold keeps them
  // mapped.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

}  // namespace kivelo::platform
