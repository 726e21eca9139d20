#include "system/shell_integration.h"

#include <cstdint>
#include <vector>

#include "platform/drives.h"
#include "util/file_util.h"
#include "util/reg_util.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr char16_t kShortcutName[] = u"kivelo.lnk";
constexpr char16_t kContextMenuParent[] = u"Directory\\Background\\shell";
constexpr char16_t kContextMenuKey[] = u"kivelo";
constexpr char16_t kLayersKey[] =
    u"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

// Shell link flags and sizes as the binary format numbers them.
constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;
constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint32_t kLinkInfoHeaderSize = 0x24;  // with the Unicode path offsets
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr uint32_t kFileAttributeArchive = 0x20;
constexpr uint32_t kShowNormal = 1;
constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

class Writer {
 public:
  void U16(uint16_t v) { Bytes({uint8_t(v), uint8_t(v >> 8)}); }
  void U32(uint32_t v) { Bytes({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
  void Zeros(size_t n) { out_.append(n, '\0'); }
  void Raw(std::string_view data) { out_.append(data); }
  void Bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) out_.push_back(char(b));
  }
  void Utf16(std::u16string_view text) {
    for (char16_t c : text) U16(c);
  }
  // A StringData entry: character count, then the characters without terminator.
  void CountedString(std::u16string_view text) {
    U16(uint16_t(text.size()));
    Utf16(text);
  }
  size_t size() const { return out_.size(); }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// The ANSI twin of a path: ASCII kept, anything else as '?', as a code page without those
// characters would give it. Readers take the Unicode path when it is there.
std::string AnsiPath(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

std::string LinkInfo(std::u16string_view target) {
  const char16_t letter = target.size() >= 2 && target[1] == u':' ? target[0] : u'C';
  Writer volume;
  volume.U32(0);  // size, patched below
  volume.U32(uint32_t(platform::GetDriveType(letter)));
  volume.U32(0x4B56454C);  // a fixed serial number: the volume is emulated
  volume.U32(0x10);        // the label follows at once
  volume.Zeros(1);         // empty label
  uint32_t volume_size = uint32_t(volume.size());
  volume.bytes().replace(0, 4, std::string{char(volume_size), char(volume_size >> 8), 0, 0});

  const std::string ansi = AnsiPath(target);
  const uint32_t volume_offset = kLinkInfoHeaderSize;
  const uint32_t base_offset = volume_offset + volume_size;
  const uint32_t suffix_offset = base_offset + uint32_t(ansi.size()) + 1;
  const uint32_t base_unicode_offset = suffix_offset + 1;
  const uint32_t suffix_unicode_offset = base_unicode_offset + 2 * uint32_t(target.size() + 1);
  const uint32_t total = suffix_unicode_offset + 2;

  Writer info;
  info.U32(total);
  info.U32(kLinkInfoHeaderSize);
  info.U32(kVolumeIdAndLocalBasePath);
  info.U32(volume_offset);
  info.U32(base_offset);
  info.U32(0);  // no network link
  info.U32(suffix_offset);
  info.U32(base_unicode_offset);
  info.U32(suffix_unicode_offset);
  info.Raw(volume.bytes());
  info.Raw(ansi);
  info.Zeros(1);
  info.Zeros(1);  // empty common path suffix
  info.Utf16(target);
  info.U16(0);
  info.U16(0);  // empty Unicode suffix
  return info.bytes();
}

}  // namespace

std::string ShellLinkBytes(std::u16string_view target, std::u16string_view working_dir,
                           std::u16string_view arguments, std::u16string_view icon_path) {
  // Empty strings are left out, as readers take a present but empty one for a broken link.
  uint32_t flags = kHasLinkInfo | kHasWorkingDir | kIsUnicode;
  if (!arguments.empty()) flags |= kHasArguments;
  if (!icon_path.empty()) flags |= kHasIconLocation;
  Writer link;
  link.U32(kHeaderSize);
  for (uint8_t b : kLinkClsid) link.Bytes({b});
  link.U32(flags);
  link.U32(FileExists(target) ? kFileAttributeArchive : 0);
  link.Zeros(24);  // creation, access and write times: not recorded
  link.U32(uint32_t(GetFileSize64(target)));
  link.U32(0);  // icon index
  link.U32(kShowNormal);
  link.U16(0);     // no hot key
  link.Zeros(10);  // reserved
  link.Raw(LinkInfo(target));
  link.CountedString(working_dir);
  if (!arguments.empty()) link.CountedString(arguments);
  if (!icon_path.empty()) link.CountedString(icon_path);
  link.U32(0);  // terminal block
  return link.bytes();
}

bool RemoveDesktopShortcuts() {
  std::vector<std::u16string> dirs, files;
  ListDirectory(DesktopDir(), &dirs, &files);
  for (const auto& path : files) {
    // Only the file's own name counts: a desktop under a user or folder called "kivelo" must
    // not lose every shortcut on it.
    std::u16string_view name(path);
    name.remove_prefix(name.rfind(u'\\') + 1);
    if (name.find(u".lnk") != std::u16string_view::npos &&
        name.find(u"kivelo") != std::u16string_view::npos) {
      DeleteTree(path);
    }
  }
  return true;
}

bool CreateDesktopShortcut(std::u16string_view target, std::u16string_view icon_path) {
  size_t slash = target.find_last_of(u"\\/");
  std::u16string_view working_dir =
      slash == std::u16string_view::npos ? target : target.substr(0, slash);
  std::u16string link_path = DesktopDir() + u"\\" + kShortcutName;
  return WriteWholeFile(link_path, ShellLinkBytes(target, working_dir, u"", icon_path));
}

bool RemoveContextMenuEntry() {
  std::optional<RegKey> shell = OpenRegKey(RegRoot::kClassesRoot, kContextMenuParent, false);
  return shell && DeleteRegTree(*shell, kContextMenuKey);
}

bool SetCompatibilityLayer(std::u16string_view exe_path) {
  WriteUserRegString(kLayersKey, exe_path, u"WIN7RTM");
  return true;
}

}  // namespace kivelo
