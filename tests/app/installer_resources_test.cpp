// The Windows program as built: its resources (the UI bundle under its paths, the icon group,
// the package marker, the manifest, the version block) read from the executable file, and its
// entry as a GUI program (UTF-8 arguments from the wide command line, output to what its
// caller redirected).
#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "ui/ui_images.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;

// The build's folders are host paths; under Wine drive Z: is the host's root.
fs::path HostPath(const std::string& path) {
  return path.front() == '/' ? fs::path("Z:" + path) : fs::path(path);
}

std::wstring Wide(const std::string& utf8) {
  const std::u16string text = platform::ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return in ? s.str() : "<unreadable " + path.string() + ">";
}

// The installer executable loaded as data: its resources without running it.
class InstallerResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(HostPath(KIVELO_INSTALLER).wstring().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot load " << KIVELO_INSTALLER << ": " << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // The bytes of a resource, or "<missing>".
  std::string Resource(const wchar_t* name, const wchar_t* type) const {
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return "<missing>";
    HGLOBAL loaded = LoadResource(module_, found);
    const char* data = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    return data != nullptr ? std::string(data, SizeofResource(module_, found)) : "<unreadable>";
  }

  HMODULE module_ = nullptr;
};

TEST_F(InstallerResourcesTest, EveryBundleFileIsAResourceByItsPath) {
  // Named as the toolkit asks for them: the bundle path as the code spells it, in lower case.
  std::vector<std::pair<std::string, fs::path>> files;
  const fs::path res = HostPath(KIVELO_UI_RES_DIR);
  for (const auto& entry : fs::recursive_directory_iterator(res)) {
    if (entry.is_regular_file()) {
      files.emplace_back(fs::relative(entry.path(), res).generic_string(), entry.path());
    }
  }
  ASSERT_GT(files.size(), 10u) << "the layouts and tables of " << res.string();
  const fs::path artwork = HostPath(KIVELO_UI_ARTWORK_DIR);
  for (const UiImage& image : kUiImages) {
    const std::string relative = std::string("image/") + image.name + ".png";
    files.emplace_back(relative, artwork / relative);
  }
  for (int size : kUiIconSizes) {
    const std::string relative = "icon/icon_logo_" + std::to_string(size) + ".png";
    files.emplace_back(relative, artwork / relative);
  }
  for (const auto& [relative, path] : files) {
    SCOPED_TRACE(relative);
    const std::string bytes = Resource(Wide("/kivelo/ui/" + relative).c_str(), RT_RCDATA);
    EXPECT_TRUE(bytes == FileBytes(path)) << bytes.substr(0, 40);
  }
  EXPECT_EQ(Resource(L"/kivelo/ui/image/png_update_png.png", RT_RCDATA), "<missing>");
}

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(InstallerResourcesTest, IconGroupHoldsEveryIconSizeAndLoads) {
  const std::string group = Resource(MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u) << group;
  WORD header[3];
  std::memcpy(header, group.data(), sizeof header);
  EXPECT_EQ(header[1], 1) << "an icon group";
  const size_t count = std::size(kUiIconSizes);
  ASSERT_EQ(header[2], count);
  ASSERT_EQ(group.size(), 6 + count * sizeof(GroupIconEntry));
  const fs::path artwork = HostPath(KIVELO_UI_ARTWORK_DIR);
  for (size_t i = 0; i < count; ++i) {
    const int size = kUiIconSizes[i];
    SCOPED_TRACE(size);
    GroupIconEntry entry;
    std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
    EXPECT_EQ(entry.width, size < 256 ? size : 0);
    EXPECT_EQ(entry.height, entry.width);
    EXPECT_EQ(entry.bits, 32);
    const std::string png =
        FileBytes(artwork / ("icon/icon_logo_" + std::to_string(size) + ".png"));
    EXPECT_EQ(entry.bytes, png.size());
    EXPECT_TRUE(Resource(MAKEINTRESOURCEW(entry.id), RT_ICON) == png);
  }
  // The system picks an entry and makes an icon of it (PNG-compressed entries included).
  for (int want : {16, 32, 48, 256}) {
    SCOPED_TRACE(want);
    HICON icon = static_cast<HICON>(
        LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, want, want, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, want);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST_F(InstallerResourcesTest, PackageMarkerManifestAndVersion) {
  // The online installer carries the one-byte placeholder.
  EXPECT_EQ(Resource(MAKEINTRESOURCEW(114), RT_RCDATA).size(), 1u);

  const std::string manifest = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
  struct {
    const char* part;
    bool wanted;
  } const parts[] = {
      {"level=\"requireAdministrator\"", true},
      {"name=\"Microsoft.Windows.Common-Controls\"", true},
      {"version=\"6.0.0.0\"", true},
      {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", true},  // Windows 7
      {"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", true},  // Windows 8
      // Either would make Windows 8.1 and later tell the program their own version.
      {"{1f676c76-80e1-4239-95bb-83d0f6d0da78}", false},  // Windows 8.1
      {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", false},  // Windows 10 and 11
      {"<dpiAware", true},
      {"WindowsSettings\">true</longPathAware>", true},
  };
  for (const auto& [part, wanted] : parts) {
    EXPECT_EQ(manifest.find(part) != std::string::npos, wanted) << part << "\n" << manifest;
  }

  const std::wstring exe = HostPath(KIVELO_INSTALLER).wstring();
  DWORD ignored = 0;
  std::vector<char> block(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
  ASSERT_FALSE(block.empty());
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, DWORD(block.size()), block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
  const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(version, KIVELO_VERSION ".0");
  struct {
    const wchar_t* name;
    std::string value;
  } const strings[] = {
      {L"ProductName", "奇乐奇乐"},
      {L"CompanyName", "奇乐奇乐团队"},
      {L"ProductVersion", KIVELO_VERSION ".0"},
      {L"OriginalFilename", "kivelo-installer.exe"},
  };
  for (const auto& [name, value] : strings) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
    wchar_t* text = nullptr;
    UINT chars = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &chars))
        << value;
    EXPECT_EQ(platform::ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text))), value);
  }
}

// The installer run as its caller would: a command line with Chinese text, standard output
// and error redirected to a file. Returns the exit code and what it wrote.
struct InstallerRun {
  DWORD code = ~0u;
  std::string output;
};
InstallerRun RunInstaller(const std::string& arguments, const fs::path& output) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileW(output.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {~0u, "<cannot create " + output.string() + ">"};
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nullptr;
  start.hStdOutput = file;
  start.hStdError = file;
  std::wstring command = L"\"" + HostPath(KIVELO_INSTALLER).wstring() + L"\" " + Wide(arguments);
  PROCESS_INFORMATION process{};
  InstallerRun run;
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                     &process)) {
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &run.code);
    } else {
      TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(file);
  run.output = FileBytes(output);
  return run;
}

TEST(InstallerEntryTest, ArgumentsAreUtf8AndOutputReachesTheRedirect) {
  // The program is a GUI program, which has no console: its output must still reach the file
  // its caller handed it.
  IMAGE_DOS_HEADER dos{};
  IMAGE_NT_HEADERS nt{};
  std::ifstream exe(HostPath(KIVELO_INSTALLER), std::ios::binary);
  exe.read(reinterpret_cast<char*>(&dos), sizeof dos);
  exe.seekg(dos.e_lfanew);
  exe.read(reinterpret_cast<char*>(&nt), sizeof nt);
  ASSERT_TRUE(exe);
  EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  struct {
    std::string arguments;
    DWORD code;
    std::string expected;
  } const cases[] = {
      {"--help", 0, "Usage: kivelo-installer [OPTIONS]"},
      // A character the ANSI code page cannot spell comes through whole.
      {"--silent --组件=奇乐", 2, "unknown option \"--组件=奇乐\" (see --help)"},
      {"--silent \"--log=\"", 2, "--log needs a file name"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const fs::path output =
        fs::temp_directory_path() / ("kivelo-installer-entry-" + std::to_string(++n) + ".txt");
    InstallerRun run = RunInstaller(c.arguments, output);
    EXPECT_EQ(run.code, c.code) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    std::error_code ignored;
    fs::remove(output, ignored);
  }
}

}  // namespace
}  // namespace kivelo
