// Held programs and the access of the folders the installer makes, against the real system
// (run under Wine here).
// windows_api.h first: it undoes the API's macros that share a name with platform functions.
#include "platform/win/windows_api.h"
// clang-format off
#include <aclapi.h>
#include <winternl.h>
// clang-format on
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/held_file.h"
#include "platform/in_use_retry.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "tests/support/test_prefix.h"

namespace kivelo::platform {
namespace {

namespace fs = std::filesystem;

const wchar_t* W(const std::u16string& path) {
  return reinterpret_cast<const wchar_t*>(path.c_str());
}

// A copy of the sleeper under a name of this test's own.
std::u16string CopyOfSleeper(const std::u16string& dir) {
  const std::u16string program =
      dir + u"\\setup-" + ToUtf16(std::to_string(std::random_device()() % 100000)) + u".exe";
  EXPECT_TRUE(fs::copy_file(KIVELO_SLEEPER, fs::path(program)));
  return program;
}

TEST(HeldFileTest, AHeldProgramCannotBeReplacedOrRemovedAndStillStarts) {
  const std::u16string dir = ToUtf16(test::MakeScratchDir("held"));
  const std::u16string program = CopyOfSleeper(dir);
  const std::u16string other = dir + u"\\other.exe";
  std::ofstream(fs::path(other)) << "MZ planted";
  const std::string digest = FileMd5(program);

  std::optional<HeldFile> held = HeldFile::Open(program);
  ASSERT_TRUE(held);
  EXPECT_EQ(FileMd5(*held), digest);
  struct Attempt {
    const char* what;
    bool (*run)(const std::u16string& program, const std::u16string& other);
  } attempts[] = {
      {"rename over it",
       [](auto& p, auto& o) -> bool { return MoveFileExW(W(o), W(p), MOVEFILE_REPLACE_EXISTING); }},
      {"rename it away",
       [](auto& p, auto& o) -> bool { return MoveFileExW(W(p), W(o + u".moved"), 0); }},
      {"delete it", [](auto& p, auto&) -> bool { return DeleteFileW(W(p)); }},
      {"open it for writing",
       [](auto& p, auto&) -> bool {
         win::ScopedHandle h(CreateFileW(W(p), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
         return h.valid();
       }},
  };
  for (const Attempt& a : attempts) {
    SCOPED_TRACE(a.what);
    EXPECT_FALSE(a.run(program, other));
    // A rename over a file in use is refused as access denied, the rest as a sharing violation.
    const DWORD error = GetLastError();
    EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
  }
  EXPECT_TRUE(held->IsStillAt());
  EXPECT_EQ(FileMd5(*held), digest);

  // Held, it starts all the same (the system opens an image for reading and executing).
  auto child = StartProcess(held->path(), u"x 0 7");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(30000), WaitResult::kExited);
  EXPECT_EQ(child->exit_code(), 7);

  held.reset();
  EXPECT_TRUE(DeleteFileW(W(program)));
}

TEST(HeldFileTest, OnlyARegularFileIsHeld) {
  const std::u16string dir = ToUtf16(test::MakeScratchDir("held-kinds"));
  EXPECT_FALSE(HeldFile::Open(dir + u"\\missing.exe"));
  EXPECT_FALSE(HeldFile::Open(dir));
  // Open for writing by someone else past the wait for files in use: not held, since it could
  // change after the check.
  SetInUseRetrySettings({200, 20, 50});
  const std::u16string busy = dir + u"\\busy.exe";
  std::ofstream(fs::path(busy)) << "MZ";
  win::ScopedHandle writer(CreateFileW(W(busy), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer.valid());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(HeldFile::Open(busy));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  // Let go within the wait (a scanner's moment), it is held.
  SetInUseRetrySettings({5000, 20, 100});
  std::thread release([&] {
    Sleep(300);
    writer.Reset();
  });
  EXPECT_TRUE(HeldFile::Open(busy));
  release.join();
  SetInUseRetrySettings({});
}

// The names the system removes or renames at its next start, read from the real registry:
// this test process's roots are redirected (tests/support/test_machine.h), the system's own
// writes are not.
std::u16string PendingRenames() {
  using NtOpenKeyFunction = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*);
  auto nt_open_key = reinterpret_cast<NtOpenKeyFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtOpenKey")));
  if (nt_open_key == nullptr) return {};
  std::wstring name = L"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  UNICODE_STRING text{USHORT(name.size() * 2), USHORT(name.size() * 2), name.data()};
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE key = nullptr;
  if (nt_open_key(&key, KEY_QUERY_VALUE, &attributes) != 0) return {};
  std::vector<wchar_t> data(1 << 16);
  DWORD size = DWORD(data.size() * sizeof(wchar_t));
  LONG status = RegQueryValueExW(static_cast<HKEY>(key), L"PendingFileRenameOperations", nullptr,
                                 nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
  CloseHandle(key);
  if (status != ERROR_SUCCESS) return {};
  return win::FromWide(std::wstring_view(data.data(), size / sizeof(wchar_t)));
}

// A running program's file cannot be replaced or deleted, but it can be renamed: after the
// bounded wait it is set aside, its name takes the new file (or is free), and the file set
// aside goes at the system's next start.
TEST(InUseFileTest, ARunningProgramIsSetAsideAndRemovedAtTheNextStart) {
  SetInUseRetrySettings({300, 20, 100});
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "deleted");
    const std::u16string dir = ToUtf16(test::MakeScratchDir("running"));
    const std::u16string program = CopyOfSleeper(dir);
    auto child = StartProcess(program, u"x 60000");
    ASSERT_NE(child, nullptr);
    struct Ender {
      ChildProcess* child;
      ~Ender() {
        child->Terminate();
        child->Wait(5000);
      }
    } ender{child.get()};
    Sleep(300);  // loaded
    if (replace) {
      ASSERT_TRUE(ReplaceFileContents(dir + u"\\new.exe", "MZ new"));
      EXPECT_TRUE(RenameReplacing(dir + u"\\new.exe", program));
      std::ifstream in{fs::path(program), std::ios::binary};
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "MZ new");
    } else {
      EXPECT_TRUE(RemoveTree(program));
      EXPECT_FALSE(PathExists(program));
    }
    // The system refuses to replace or delete a running image: it was set aside, and waits
    // for the next start.
    std::vector<std::u16string> dirs, files;
    ASSERT_TRUE(ListDirectory(dir, &dirs, &files));
    int set_aside = 0;
    for (const auto& file : files) {
      if (file.find(u".kivelo-old-") == std::u16string::npos) continue;
      ++set_aside;
      EXPECT_TRUE(RemovalsWaitForRestart());
      const std::u16string names = PendingRenames();
      EXPECT_NE(names.find(file.substr(file.rfind(u'\\') + 1)), std::u16string::npos);
    }
    EXPECT_EQ(set_aside, 1);
  }
  SetInUseRetrySettings({});
}

// The access list of a folder as read back from the system: whether it is protected, its
// entries (SID bytes, mask), and their inheritance flags.
struct FolderAccessRead {
  bool is_protected = false;
  std::vector<std::pair<std::vector<BYTE>, DWORD>> entries;  // SID bytes, mask
  bool all_inherit_down = true;
  bool any_inherited = false;
};

FolderAccessRead ReadAccess(const std::u16string& path) {
  FolderAccessRead read;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring wide = win::Wide(path);
  EXPECT_EQ(GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &sd),
            DWORD(ERROR_SUCCESS));
  if (sd == nullptr) return read;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd, &control, &revision);
  read.is_protected = control & SE_DACL_PROTECTED;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    PSID sid = &ace->SidStart;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    read.entries.emplace_back(std::vector<BYTE>(bytes, bytes + GetLengthSid(sid)), ace->Mask);
    const BYTE down = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    read.all_inherit_down &= (ace->Header.AceFlags & down) == down;
    read.any_inherited |= (ace->Header.AceFlags & INHERITED_ACE) != 0;
  }
  LocalFree(sd);
  return read;
}

std::vector<BYTE> WellKnown(WELL_KNOWN_SID_TYPE type) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid, &size));
  return std::vector<BYTE>(sid, sid + size);
}

std::vector<BYTE> ProcessUser() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE buffer[256];
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
  CloseHandle(token);
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

using Expected = std::vector<std::pair<std::vector<BYTE>, DWORD>>;

// Wine keeps no security descriptor of a file: it turns the one given at creation into a Unix
// mode and reads back a list made from that mode. There the exact list cannot be seen; what the
// descriptor changes can: no entry for Everyone, which a folder made without one gets.
bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool GrantsEveryone(const FolderAccessRead& read) {
  for (const auto& [sid, mask] : read.entries) {
    if (sid == WellKnown(WinWorldSid)) return true;
  }
  return false;
}

// The folder's access is `expected` exactly, protected and handed down to files and folders
// inside (under Wine: only that Everyone gets nothing).
void ExpectOwnAccess(const std::u16string& path, const Expected& expected) {
  SCOPED_TRACE(ToUtf8(path));
  FolderAccessRead read = ReadAccess(path);
  if (UnderWine()) {
    EXPECT_FALSE(GrantsEveryone(read));
    // The same check sees Everyone on a folder made the plain way, so it can fail.
    const std::u16string plain = path + u".plain";
    ASSERT_TRUE(CreateDirectoryW(W(plain), nullptr));
    EXPECT_TRUE(GrantsEveryone(ReadAccess(plain)));
    RemoveDirectoryW(W(plain));
    return;
  }
  EXPECT_TRUE(read.is_protected);
  EXPECT_EQ(read.entries, expected);
  EXPECT_TRUE(read.all_inherit_down);
  EXPECT_FALSE(read.any_inherited);
}

TEST(FolderAccessTest, TheFolderOfElevatedProgramsIsAdministratorsAndSystemOnly) {
  const std::u16string dir = ToUtf16(test::MakeScratchDir("private")) + u"\\run";
  ASSERT_TRUE(MakePrivateDirectory(dir));
  ExpectOwnAccess(dir, {{WellKnown(WinLocalSystemSid), FILE_ALL_ACCESS},
                        {WellKnown(WinBuiltinAdministratorsSid), FILE_ALL_ACCESS}});
  // The folder is still usable by this process, and what is made inside inherits its list.
  ASSERT_TRUE(ReplaceFileContents(dir + u"\\setup.exe", "MZ"));
  if (!UnderWine()) {
    FolderAccessRead file = ReadAccess(dir + u"\\setup.exe");
    EXPECT_FALSE(file.is_protected);
    EXPECT_EQ(file.entries.size(), 2u);
    EXPECT_TRUE(file.any_inherited);
  }
  EXPECT_TRUE(MakePrivateDirectory(dir));  // already there: kept
  // Held while it is in use: nobody renames it away to put a folder of their own at its name.
  EXPECT_FALSE(MoveFileExW(W(dir), W(dir + u".away"), 0));
  EXPECT_TRUE(PathExists(dir + u"\\setup.exe"));
  // Its own removal lets go first, and a later one is made and held again.
  EXPECT_TRUE(RemoveTree(dir));
  EXPECT_FALSE(PathExists(dir));
  ASSERT_TRUE(MakePrivateDirectory(dir));
  EXPECT_FALSE(MoveFileExW(W(dir), W(dir + u".away"), 0));
  EXPECT_TRUE(RemoveTree(dir));
}

TEST(FolderAccessTest, AFolderMadeUnderADriveRootGetsItsOwnProtectedAccess) {
  const std::string root = test::MakeScratchDir("drive-root");
  ASSERT_TRUE(MapDrive(u'Q', root, DriveType::kFixed));
  ASSERT_TRUE(MakeDirectories(u"Q:\\KiveloResource\\Themes"));
  ExpectOwnAccess(ToUtf16(root) + u"\\KiveloResource",
                  {{WellKnown(WinLocalSystemSid), FILE_ALL_ACCESS},
                   {WellKnown(WinBuiltinAdministratorsSid), FILE_ALL_ACCESS},
                   {ProcessUser(), 0x1301bf},
                   {WellKnown(WinBuiltinUsersSid), 0x1200a9}});
  // Deeper folders inherit that, with no list of their own.
  if (!UnderWine()) {
    FolderAccessRead below = ReadAccess(ToUtf16(root) + u"\\KiveloResource\\Themes");
    EXPECT_FALSE(below.is_protected);
    EXPECT_TRUE(below.any_inherited);
    EXPECT_EQ(below.entries.size(), 4u);
  }
  UnmapDrive(u'Q');
}

}  // namespace
}  // namespace kivelo::platform
