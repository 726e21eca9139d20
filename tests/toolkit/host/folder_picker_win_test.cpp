// The Windows folder picker: what it hands back for a chosen folder (host paths are Windows
// paths there), and the shell's dialog itself, answered through its own controls.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/drives.h"
#include "platform/utf.h"
#include "tests/support/test_prefix.h"
#include "toolkit/host/folder_picker.h"
#include "toolkit/host/host_window.h"

namespace kivelo::toolkit {
namespace {

namespace fs = std::filesystem;

void MakeDirs(const std::string& utf8) {
  fs::create_directories(fs::path(platform::ToUtf16(utf8)));
}

char16_t FreeDriveLetter() {
  const uint32_t used = platform::LogicalDriveMask();
  for (int i = 'Q' - 'A'; i < 26; ++i) {
    if (!(used & (1u << i))) return char16_t(u'A' + i);
  }
  return 0;
}

TEST(FolderPickerWinTest, ChosenFoldersBecomeDrivePaths) {
  const std::string d = test::MakeScratchDir("d");
  ASSERT_TRUE(platform::MapDrive(u'D', d, platform::DriveType::kFixed));
  // A drive bound inside another one: the deeper binding names it.
  MakeDirs(d + "\\mnt\\e");
  ASSERT_TRUE(platform::MapDrive(u'E', d + "\\mnt\\e", platform::DriveType::kRemovable));
  for (const char* dir : {"\\Games\\奇乐", "\\Kivelo"}) MakeDirs(d + dir);
  const char16_t free_letter = FreeDriveLetter();
  ASSERT_NE(free_letter, 0);

  struct Case {
    std::string host;
    std::u16string drive_path;
  } cases[] = {
      {"C:\\", u"C:\\"},
      {"c:/windows", u"C:\\windows"},
      {d + "\\Games\\奇乐", u"D:\\Games\\奇乐"},
      {d + "\\Games\\奇乐\\", u"D:\\Games\\奇乐"},
      {d + "/Games/../Kivelo", u"D:\\Kivelo"},
      {d + "\\mnt\\e", u"E:\\"},
      // A network share has no drive letter; nor has a letter with no drive behind it.
      {"\\\\server\\share\\games", u""},
      {platform::ToUtf8(std::u16string(1, free_letter) + u":\\games"), u""},
      {"", u""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.host);
    EXPECT_EQ(DrivePathForHostFolder(k.host), k.drive_path);
  }
}

// The dialog, found from a timer of the thread (its loop runs them) and answered.
struct Script {
  std::wstring folder;  // typed into the dialog; empty: cancel
  std::wstring title_seen;
  bool answered = false;
};
Script* script = nullptr;

// The first shown window of class `name` among those an enumeration offers (the enumeration's
// callbacks take the API's calling convention, which no lambda has on 32-bit x86).
struct Search {
  const wchar_t* name;
  HWND found = nullptr;
};
BOOL CALLBACK MatchShown(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (!IsWindowVisible(hwnd) || std::wstring(name) != search->name) return TRUE;
  search->found = hwnd;
  return FALSE;
}

HWND ShownDialog() {
  Search search{L"#32770"};
  EnumThreadWindows(GetCurrentThreadId(), MatchShown, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void CALLBACK Answer(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = script ? ShownDialog() : nullptr;
  if (!dialog || script->answered) return;
  KillTimer(nullptr, timer);
  script->answered = true;
  wchar_t title[256] = {};
  GetWindowTextW(dialog, title, 256);
  script->title_seen = title;
  if (script->folder.empty()) {
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  Search edit{L"Edit"};
  EnumChildWindows(dialog, MatchShown, reinterpret_cast<LPARAM>(&edit));
  if (edit.found) SetWindowTextW(edit.found, script->folder.c_str());
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST(FolderPickerWinTest, TheShellDialogAnswers) {
  std::string error;
  if (!InitDisplay(&error)) GTEST_SKIP() << error;
  const std::string d = test::MakeScratchDir("pick");
  MakeDirs(d + "\\奇乐游戏");
  ASSERT_TRUE(platform::MapDrive(u'D', d, platform::DriveType::kFixed));
  const std::u16string title = u"选择安装目录";

  struct Case {
    const char* name;
    std::wstring folder;
    std::u16string chosen;
  } cases[] = {
      {"cancelled", L"", u""},
      {"a folder on a bound drive", L"", u"D:\\奇乐游戏"},
  };
  const std::u16string wide_dir = platform::ToUtf16(d + "\\奇乐游戏");
  cases[1].folder.assign(wide_dir.begin(), wide_dir.end());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Script s;
    s.folder = k.folder;
    script = &s;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, Answer);
    EXPECT_EQ(BrowseForFolder(nullptr, title), k.chosen);
    KillTimer(nullptr, timer);
    script = nullptr;
    EXPECT_TRUE(s.answered);
    EXPECT_EQ(std::u16string(s.title_seen.begin(), s.title_seen.end()), title);
  }
}

}  // namespace
}  // namespace kivelo::toolkit
