// The shell integration's files as Windows' own shell reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/drives.h"
#include "platform/utf.h"
#include "platform/win/windows_api.h"
#include "system/shell_integration.h"
#include "tests/support/test_machine.h"
#include "util/system_util.h"

namespace kivelo::test {
namespace {

namespace fs = std::filesystem;

fs::path Host(const std::u16string& windows_path) {
  return fs::path(platform::ToUtf16(platform::ToHostPath(windows_path).value()));
}

// The link as the shell reads it.
struct ReadLink {
  std::wstring path, working_dir, icon;
  int icon_index = -1;
};

std::optional<ReadLink> ReadThroughIShellLink(const std::wstring& lnk) {
  IShellLinkW* link = nullptr;
  if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                       reinterpret_cast<void**>(&link)) != S_OK)
    return std::nullopt;
  std::optional<ReadLink> out;
  IPersistFile* file = nullptr;
  if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) == S_OK) {
    if (file->Load(lnk.c_str(), STGM_READ) == S_OK) {
      ReadLink r;
      wchar_t text[MAX_PATH];
      WIN32_FIND_DATAW found{};
      if (link->GetPath(text, MAX_PATH, &found, SLGP_RAWPATH) == S_OK) r.path = text;
      if (link->GetWorkingDirectory(text, MAX_PATH) == S_OK) r.working_dir = text;
      if (link->GetIconLocation(text, MAX_PATH, &r.icon_index) == S_OK) r.icon = text;
      out = r;
    }
    file->Release();
  }
  link->Release();
  return out;
}

TEST(ShellIntegrationWindowsTest, ShortcutReadsBackThroughIShellLink) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  for (const char* folder : {"Kivelo", "奇乐奇乐"}) {
    SCOPED_TRACE(folder);
    const std::u16string dir = NewMachineFolder(folder);
    const std::u16string target = dir + u"\\Starter.exe";
    std::ofstream(Host(target)) << "launcher";
    // An earlier shortcut is replaced.
    const fs::path lnk = Host(DesktopDir()) / "kivelo.lnk";
    std::ofstream(lnk) << "stale";

    ASSERT_TRUE(CreateDesktopShortcut(target, target));
    std::optional<ReadLink> read = ReadThroughIShellLink(lnk.wstring());
    ASSERT_TRUE(read) << "the shell does not load the link";
    const std::wstring wide_target = platform::win::Wide(target);
    // Windows reads the link information's Unicode path; Wine's reader takes its ANSI twin, where
    // a character outside the code page is '?'.
    std::wstring ansi_twin = wide_target;
    for (wchar_t& c : ansi_twin) c = c < 0x80 ? c : L'?';
    EXPECT_TRUE(read->path == wide_target || read->path == ansi_twin)
        << platform::ToUtf8(platform::win::FromWide(read->path));
    EXPECT_EQ(read->working_dir, platform::win::Wide(dir));
    EXPECT_EQ(read->icon, wide_target);
    EXPECT_EQ(read->icon_index, 0);
    // The target's size as the header records it (Wine's reader does not hand it on for a
    // path it cannot name in its code page).
    std::ifstream bytes(lnk, std::ios::binary);
    bytes.seekg(0x34);
    uint8_t size[4] = {};
    bytes.read(reinterpret_cast<char*>(size), 4);
    EXPECT_EQ(size[0] | size[1] << 8 | size[2] << 16 | uint32_t(size[3]) << 24, 8u);
  }
  CoUninitialize();
}

}  // namespace
}  // namespace kivelo::test
