// The Windows backend against the real system (run under Wine here).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "platform/command_line.h"
#include "platform/drives.h"
#include "platform/drives_internal.h"
#include "platform/files.h"
#include "platform/instance_guard.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/user_profile.h"
#include "platform/utf.h"
#include "platform/win/anchored_files.h"
#include "platform/win/user_profile_win.h"
#include "platform/win/windows_api.h"
#include "tests/support/test_prefix.h"

namespace kivelo::platform {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk, where text mode would turn CR LF into LF on
// Windows.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A key of this test process's own under SOFTWARE, removed afterwards.
class WindowsRegistryTest : public ::testing::Test {
 protected:
  // The random suffix keeps runs apart, so keys left by an aborted run or used by a parallel one
  // do not disturb this one.
  void SetUp() override {
    key_ = u"SOFTWARE\\KiveloTest" + ToUtf16(std::to_string(std::random_device()()));
  }
  // The machine's key may exist in either view, so both are cleared. A test rarely creates all
  // three trees, and the results are ignored because a missing one is normal.
  void TearDown() override {
    RegDeleteTree(RegRoot::kLocalMachine, key_, RegView::k32);
    RegDeleteTree(RegRoot::kLocalMachine, key_, RegView::k64);
    RegDeleteTree(RegRoot::kCurrentUser, key_);
  }
  std::u16string key_;
};

TEST_F(WindowsRegistryTest, DefaultViewWritesWhereTheShippedProgramDoes) {
  ASSERT_EQ(RegSetValue(RegRoot::kLocalMachine, key_ + u"\\App", u"Path", RegStringValue(u"C:\\x")),
            RegStatus::kOk);
  // Seen from the native view, the value sits under WOW6432Node, as a 32-bit program's would.
  RegValue seen;
  // The path is redirected by hand and then opened in the native view, which applies no
  // redirection of its own. That proves where the value physically lies, not just that the default
  // view can read back its own write.
  EXPECT_EQ(RegGetValue(RegRoot::kLocalMachine,
                        RedirectedKeyPath(RegRoot::kLocalMachine, key_ + u"\\App", RegView::k32),
                        u"Path", &seen, RegView::k64),
            RegStatus::kOk);
  EXPECT_EQ(seen, RegStringValue(u"C:\\x"));
  EXPECT_FALSE(RegKeyExists(RegRoot::kLocalMachine, key_, RegView::k64));
  // And the other way round: a native-view value is not in the default view.
  ASSERT_EQ(RegSetValue(RegRoot::kLocalMachine, key_, u"Native", RegDwordValue(1), RegView::k64),
            RegStatus::kOk);
  // The key does exist in the default view, because App was created below it; what is missing
  // there is the value.
  EXPECT_EQ(RegGetValue(RegRoot::kLocalMachine, key_, u"Native", &seen), RegStatus::kNotFound);
}

TEST_F(WindowsRegistryTest, ValuesKeepTypeAndExactBytes) {
  // The data covers forms a string API could quietly normalize: a text with its own terminator, a
  // string value of three bytes, an empty binary. The multi-string gives its length of 5
  // explicitly, since construction from the literal alone would stop at the first zero.
  const std::vector<RegNamedValue> values = {
      {u"", RegStringValue(u"default")},
      {u"text", RegStringValue(u"中文 text")},
      {u"expand", RegStringValue(u"%TEMP%\\x", kRegExpandSz)},
      {u"dword", RegDwordValue(0xDEADBEEF)},
      {u"binary", RegValue{kRegBinary, {0, 1, 2, 255}}},
      {u"multi", RegStringValue(std::u16string(u"a\0b\0\0", 5), kRegMultiSz)},
      {u"terminated", RegStringValue(std::u16string(u"t\0", 2))},
      {u"odd", RegValue{kRegSz, {0x41, 0x00, 0x42}}},
      {u"empty", RegValue{kRegBinary, {}}},
  };
  // All values are written before any is read, so a write that disturbed an earlier value would be
  // caught.
  for (const auto& v : values) {
    ASSERT_EQ(RegSetValue(RegRoot::kCurrentUser, key_, v.name, v.value), RegStatus::kOk);
  }
  for (const auto& v : values) {
    RegValue got;
    EXPECT_EQ(RegGetValue(RegRoot::kCurrentUser, key_, v.name, &got), RegStatus::kOk);
    // Type and data are compared separately, so a failure tells which of the two was changed.
    EXPECT_EQ(got.type, v.value.type) << ToUtf8(v.name);
    EXPECT_EQ(got.data, v.value.data) << ToUtf8(v.name);
  }
  std::vector<RegNamedValue> listed;
  ASSERT_EQ(RegEnumKey(RegRoot::kCurrentUser, key_, nullptr, &listed), RegStatus::kOk);
  // The unnamed default value counts as an entry too, which makes nine.
  EXPECT_EQ(listed.size(), values.size());
  // IfAbsent leaves what is there.
  EXPECT_EQ(RegSetValueIfAbsent(RegRoot::kCurrentUser, key_, u"dword", RegDwordValue(2)),
            RegStatus::kOk);
  RegValue got;
  RegGetValue(RegRoot::kCurrentUser, key_, u"dword", &got);
  // The call above reports kOk although it stored nothing, so success does not mean that the value
  // passed in is now there; callers that need it must read it.
  EXPECT_EQ(got, RegDwordValue(0xDEADBEEF));
}

TEST_F(WindowsRegistryTest, TreesAndMissingThings) {
  // Creates the intermediate keys a and a\b as well, which the next steps rely on.
  ASSERT_EQ(RegCreateKey(RegRoot::kCurrentUser, key_ + u"\\a\\b\\c"), RegStatus::kOk);
  ASSERT_EQ(RegSetValue(RegRoot::kCurrentUser, key_ + u"\\a\\b", u"v", RegDwordValue(1)),
            RegStatus::kOk);
  std::vector<std::u16string> subkeys;
  // Either output may be null when the caller does not want it; here the values are left out.
  ASSERT_EQ(RegEnumKey(RegRoot::kCurrentUser, key_ + u"\\a", &subkeys, nullptr), RegStatus::kOk);
  EXPECT_EQ(subkeys, std::vector<std::u16string>{u"b"});
  EXPECT_EQ(RegDeleteValue(RegRoot::kCurrentUser, key_ + u"\\a\\b", u"nothing"),
            RegStatus::kNotFound);
  EXPECT_EQ(RegDeleteTree(RegRoot::kCurrentUser, key_ + u"\\a"), RegStatus::kOk);
  EXPECT_FALSE(RegKeyExists(RegRoot::kCurrentUser, key_ + u"\\a"));
  EXPECT_TRUE(RegKeyExists(RegRoot::kCurrentUser, key_));
  EXPECT_EQ(RegDeleteTree(RegRoot::kCurrentUser, key_ + u"\\a"), RegStatus::kNotFound);
  RegValue v;
  EXPECT_EQ(RegGetValue(RegRoot::kCurrentUser, key_ + u"\\gone", u"v", &v), RegStatus::kNotFound);
  for (const std::u16string& bad :
       std::vector<std::u16string>{u"", u"\\", u"a\\\\b", std::u16string(256, u'k')}) {
    // The bad paths are an empty one, a lone separator, an empty component and a name of 256
    // units, one more than the 255 Windows allows for a key name. They must be refused before the
    // system sees them, and with kInvalid, not kNotFound.
    EXPECT_EQ(RegCreateKey(RegRoot::kCurrentUser, bad), RegStatus::kInvalid) << ToUtf8(bad);
  }
}

TEST(WindowsDrivesTest, PathsAreNativeAfterTheSameChecks) {
  struct Case {
    std::u16string in;
    // Empty when the path must be refused.
    std::optional<std::string> out;
  };
  // In the second case the drive letter is raised, the slashes are turned, "." is dropped and ".."
  // takes b away, which leaves C:\Kivelo\c. A ".." at the root stays at the root. Refused are
  // relative paths, "C:x" (relative to the drive's current folder), network shares, a drive that
  // is not a letter, and an embedded zero, at which a C string would end early.
  const std::vector<Case> cases = {
      {u"C:\\Kivelo\\a", "C:\\Kivelo\\a"},
      {u"c:/Kivelo/./b/../c", "C:\\Kivelo\\c"},
      {u"C:\\..\\..\\x", "C:\\x"},
      {u"C:\\", "C:\\"},
      {u"\\\\?\\C:\\long", "C:\\long"},
      {u"C:\\中文\\游戏", "C:\\中文\\游戏"},
      {u"", std::nullopt},
      {u"x", std::nullopt},
      {u"\\x", std::nullopt},
      {u"C:x", std::nullopt},
      {u"\\\\server\\share\\x", std::nullopt},
      {u"1:\\x", std::nullopt},
      {std::u16string(u"C:\\a\0b", 6), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ToHostPath(c.in), c.out) << ToUtf8(c.in);
  EXPECT_EQ(GetDriveType(u'C'), DriveType::kFixed);
  // Bit 0 stands for A, so C is bit 2.
  EXPECT_NE(LogicalDriveMask() & (1u << 2), 0u);
  auto space = GetDriveSpace(u'C');
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(space->total_bytes, 0);
  EXPECT_TRUE(IsOnOwnDrive("C:\\windows\\system32\\cmd.exe"));
}

TEST(WindowsDrivesTest, ABoundLetterTranslatesBothWaysAndKeepsItsQuota) {
  const std::string dir = test::MakeScratchDir("bound");
  // The last argument is the quota in bytes; the free space checked below must be this 4096 and
  // not that of the disk behind the folder.
  ASSERT_TRUE(MapDrive(u'Q', dir, DriveType::kRemovable, 4096));
  EXPECT_EQ(ToHostPath(u"Q:\\sub\\f.txt"), dir + "\\sub\\f.txt");
  // The folder also has a path on its real drive, but the bound letter takes precedence on the way
  // back.
  EXPECT_EQ(FromHostPath(dir + "\\sub\\f.txt"), u"Q:\\sub\\f.txt");
  EXPECT_EQ(FromHostPath(dir), u"Q:\\");
  EXPECT_EQ(GetDriveType(u'Q'), DriveType::kRemovable);
  EXPECT_EQ(GetDriveSpace(u'Q')->free_bytes, 4096);
  EXPECT_TRUE(UnmapDrive(u'Q'));
  EXPECT_FALSE(UnmapDrive(u'Q'));
  // With the binding gone, the host path is already a valid Windows path and comes back unchanged.
  EXPECT_EQ(FromHostPath(dir), ToUtf16(dir));
  // Bound to a drive's root, the letter's root is that root ("C:" alone would be C's current
  // folder), and binding it again the same way works.
  ASSERT_TRUE(MapDrive(u'C', "C:\\", DriveType::kRemovable));
  EXPECT_EQ(ToHostPath(u"C:\\"), "C:\\");
  EXPECT_EQ(ToHostPath(u"C:\\x"), "C:\\x");
  EXPECT_TRUE(MapDrive(u'C', *ToHostPath(u"C:\\"), DriveType::kFixed));
  // Bindings outlive the test that makes them, so C has to be released for whatever runs next in
  // this process.
  EXPECT_TRUE(UnmapDrive(u'C'));
}

TEST(WindowsFilesTest, ReplaceCopyLinkAndMoveLeaveNothingBehind) {
  const std::u16string dir = ToUtf16(test::MakeScratchDir("files"));
  const std::u16string file = dir + u"\\a\\b\\文件.txt";
  // The folders a and b do not exist yet; replacing a file creates its missing parents.
  ASSERT_TRUE(ReplaceFileContents(file, "first"));
  ASSERT_TRUE(ReplaceFileContents(file, "second"));
  EXPECT_EQ(ReadAll(fs::path(file)), "second");
  ASSERT_TRUE(CopyFileReplacing(file, dir + u"\\copy.txt"));
  EXPECT_EQ(ReadAll(fs::path(dir + u"\\copy.txt")), "second");
  // A second name shares the bytes; replacing one name later leaves the other as it was.
  ASSERT_TRUE(LinkOrCopyReplacing(file, dir + u"\\copy.txt"));
  // Replacing puts a new file under this name instead of writing into the old one. Writing in
  // place would change copy.txt too, since both names share the same bytes at this point.
  ASSERT_TRUE(ReplaceFileContents(file, "third"));
  EXPECT_EQ(ReadAll(fs::path(dir + u"\\copy.txt")), "second");
  // The target exists, so the rename must overwrite it, and the source name must be gone
  // afterwards.
  ASSERT_TRUE(RenameReplacing(dir + u"\\copy.txt", file));
  EXPECT_EQ(ReadAll(fs::path(file)), "second");
  EXPECT_FALSE(PathExists(dir + u"\\copy.txt"));
  // Nothing else is left in the folder: each temporary file was renamed into place.
  std::vector<std::u16string> dirs, files;
  ASSERT_TRUE(ListDirectory(dir + u"\\a\\b", &dirs, &files));
  EXPECT_TRUE(dirs.empty());
  ASSERT_EQ(files.size(), 1u);
  // Entries come back as full paths, not as bare names.
  EXPECT_EQ(files[0], file);
  EXPECT_EQ(FileSize(file), 6);
  EXPECT_EQ(FileMd5(file), "a9f0e61a137d86aa9db53465e0801612");

  // Moving never merges into what is there.
  ASSERT_TRUE(MakeDirectories(dir + u"\\taken"));
  // The target is an empty folder, and even that is refused, so a caller must choose a name that
  // is still free.
  EXPECT_FALSE(MoveTree(dir + u"\\a", dir + u"\\taken"));
  // The parent folder moved is missing and gets created as part of the move.
  ASSERT_TRUE(MoveTree(dir + u"\\a", dir + u"\\moved\\a"));
  EXPECT_EQ(ReadAll(fs::path(dir + u"\\moved\\a\\b\\文件.txt")), "second");
  EXPECT_FALSE(PathExists(dir + u"\\a"));
  EXPECT_TRUE(RemoveTree(dir + u"\\moved"));
  EXPECT_FALSE(IsDirectory(dir + u"\\moved"));
  // Removing a tree that is not there reports false, so callers cannot read false as "still
  // present".
  EXPECT_FALSE(RemoveTree(dir + u"\\moved"));
  EXPECT_FALSE(RemoveTree(u"C:\\"));  // a root is never removed
}

TEST(WindowsFilesTest, AppendKeepsWhatIsThereAndReadsBack) {
  const std::u16string folder = ToUtf16(test::MakeScratchDir("append")) + u"\\new";
  const std::u16string file = folder + u"\\log.txt";
  {
    // Neither the folder nor the file exists: opening for append creates both.
    File out = OpenForAppend(file);
    ASSERT_TRUE(out.is_open()) << out.error();
    ASSERT_TRUE(out.Write("abc", 3));
    ASSERT_TRUE(out.Close());
  }
  File out = OpenForAppend(file);
  ASSERT_TRUE(out.is_open()) << out.error();
  ASSERT_TRUE(out.Write("def", 3));
  // Size covers the whole file, the three bytes from the first opening and the three just written.
  EXPECT_EQ(out.Size(), 6);
  ASSERT_TRUE(out.Close());
  File in = OpenForRead(file);
  ASSERT_TRUE(in.is_open()) << in.error();
  char buf[16];
  // Asks for 16 bytes and gets the 6 there are; a short count is not an error, and the next read
  // returns 0 for the end of the file.
  ASSERT_EQ(in.Read(buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  EXPECT_EQ(in.Read(buf, sizeof buf), 0);
  // A folder is not a file to read or append to.
  EXPECT_FALSE(OpenForRead(folder).is_open());
  EXPECT_FALSE(OpenForAppend(folder).is_open());
  EXPECT_FALSE(OpenForRead(folder + u"\\missing").is_open());
}

TEST(WindowsFilesTest, AFileOrLinkWhereADirectoryShouldBeIsAFailure) {
  const std::u16string dir = ToUtf16(test::MakeScratchDir("links"));
  ASSERT_TRUE(ReplaceFileContents(dir + u"\\plain", "x"));
  // plain is a file, so no folder can be made below it; the call must fail without replacing the
  // file by a folder.
  EXPECT_FALSE(MakeDirectories(dir + u"\\plain\\sub"));
  EXPECT_FALSE(ReplaceFileContents(dir + u"\\plain\\sub\\f", "x"));

  const std::u16string elsewhere = ToUtf16(test::MakeScratchDir("elsewhere"));
  std::wstring link = win::Wide(dir + u"\\link");
  // Windows lets an ordinary account make symbolic links only under certain settings, so a refusal
  // here skips the rest and does not count as a failure.
  if (!CreateSymbolicLinkW(link.c_str(), win::Wide(elsewhere).c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    GTEST_SKIP() << "this system makes no directory links (error " << GetLastError() << ")";
  }
  // GetFileAttributesW describes the link itself and not its target, so the reparse flag tells
  // whether a real link was made.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Wine 8 makes a host link to the Windows form of the target, which its own queries then
    // do not find.
    GTEST_SKIP() << "this system makes no usable directory link (attributes " << attributes << ")";
  }
  // A folder reached through a link is refused even though it exists and could be written. The
  // check after it looks in the target, because a false result alone would not show that nothing
  // was written there.
  EXPECT_FALSE(ReplaceFileContents(dir + u"\\link\\f", "x"));
  EXPECT_FALSE(fs::exists(fs::path(elsewhere + u"\\f")));
}

TEST(WindowsFoldersTest, KnownFoldersAndTemporaryNames) {
  for (auto folder :
       {SpecialFolder::kAppData, SpecialFolder::kLocalAppData, SpecialFolder::kDocuments,
        SpecialFolder::kDesktop, SpecialFolder::kTemp, SpecialFolder::kSystem}) {
    std::u16string path = SpecialFolderPath(folder);
    ASSERT_GE(path.size(), 3u);
    // Special folders come without a trailing backslash, while TempDirectory below ends with one;
    // code that appends a file name has to know which of the two it holds.
    EXPECT_NE(path.back(), u'\\') << ToUtf8(path);
    EXPECT_TRUE(fs::is_directory(fs::path(path))) << ToUtf8(path);
  }
  EXPECT_EQ(TempDirectory().back(), u'\\');
  const std::u16string dir = ToUtf16(test::MakeScratchDir("temp"));
  auto first = CreateTempFileIn(dir, u"kivelo");
  auto second = CreateTempFileIn(dir, u"kivelo");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  // Only the first three letters of the prefix are used, as with the system's GetTempFileName:
  // "kivelo" gives a name such as kiv1A2F.TMP, with one to four hex digits.
  EXPECT_TRUE(std::regex_match(ToUtf8(*first),
                               std::regex(R"(.*\\kiv[0-9A-F]{1,4}\.TMP)", std::regex::icase)))
      << ToUtf8(*first);
  // The file is created along with the name, which keeps the name taken until the caller uses it.
  EXPECT_TRUE(fs::exists(fs::path(*first)));
  // A missing folder is a failure here and is not created, unlike when opening for append.
  EXPECT_FALSE(CreateTempFileIn(dir + u"\\missing", u"kiv").has_value());
}

// Under Wine the desktop user is this process's own account: the own profile stays. Pointed at
// an account's token and hive explicitly (here this process's own, the one account Wine has),
// the folders come from that token and HKEY_CURRENT_USER's values land in HKEY_USERS\<sid>. The
// test machine stands in for this process's own folders and HKEY_CURRENT_USER, so the account's
// real ones are told apart from them.
TEST_F(WindowsRegistryTest, ThePerUserStateFollowsTheChosenAccount) {
  const std::u16string own_appdata = SpecialFolderPath(SpecialFolder::kAppData);
  EXPECT_EQ(SettleProfileOwner().owner, ProfileOwner::kOwn);
  EXPECT_EQ(SpecialFolderPath(SpecialFolder::kAppData), own_appdata);
  EXPECT_FALSE(RunsAsLocalSystem());

  const DWORD access = TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE;
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), access, &token));
  const std::wstring sid = win::TokenUserSid(token);
  ASSERT_FALSE(sid.empty());
  EXPECT_FALSE(win::UseProfileOf(token, L"S-1-5-21-0-0-0-999999"));  // no such hive loaded
  EXPECT_EQ(win::CurrentUserRoot(), HKEY_CURRENT_USER);
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), access, &token));
  ASSERT_TRUE(win::UseProfileOf(token, sid));
  const std::u16string appdata = SpecialFolderPath(SpecialFolder::kAppData);
  const RegStatus set = RegSetValue(RegRoot::kCurrentUser, key_, u"Who", RegStringValue(u"user"));
  win::UseOwnProfile();
  EXPECT_NE(appdata, own_appdata);
  EXPECT_TRUE(appdata.ends_with(u"\\AppData\\Roaming")) << ToUtf8(appdata);
  ASSERT_EQ(set, RegStatus::kOk);
  EXPECT_EQ(RegGetValue(RegRoot::kCurrentUser, key_, u"Who", nullptr), RegStatus::kNotFound);
  const std::wstring under_users = sid + L"\\" + win::Wide(key_);
  wchar_t text[16] = {};
  DWORD size = sizeof text;
  EXPECT_EQ(
      RegGetValueW(HKEY_USERS, under_users.c_str(), L"Who", RRF_RT_REG_SZ, nullptr, text, &size),
      ERROR_SUCCESS);
  EXPECT_STREQ(text, L"user");
  RegDeleteTreeW(HKEY_USERS, under_users.c_str());
  RegDeleteKeyW(HKEY_USERS, under_users.c_str());
}

TEST(WindowsSystemInfoTest, FactsOfThisProcess) {
  // Tied to the name of the test binary; renaming the build target means changing this line.
  EXPECT_TRUE(ExecutablePath().ends_with(u"platform_test.exe")) << ToUtf8(ExecutablePath());
  EXPECT_FALSE(UserName().empty());
  auto a = NewGuid(), b = NewGuid();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->data1 ^ a->data2, b->data1 ^ b->data2);
  EXPECT_EQ(HostMachineId().size(), 36u) << HostMachineId();
  // Setting the version changes what GetWindowsVersion reports from then on. Two different
  // versions are set so that one matching the real system cannot pass by chance, and 10.0 stays in
  // force after the test.
  ASSERT_TRUE(SetWindowsVersion({6, 1}));
  EXPECT_EQ(GetWindowsVersion().minor, 1u);
  ASSERT_TRUE(SetWindowsVersion({10, 0}));
  EXPECT_EQ(GetWindowsVersion().major, 10u);
}

TEST(WindowsInstanceGuardTest, OneHolderAtATime) {
  const std::string name = "KiveloTestGuard" + std::to_string(std::random_device()());
  // Starts as the opposite of what the first call must report, so the check fails if the call
  // leaves it untouched.
  bool running = true;
  auto first = AcquireInstanceGuard(name, &running);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(running);
  // The second attempt comes from the same process and thread, so the guard must not be
  // re-entrant. A null result with running set means that somebody holds it.
  EXPECT_EQ(AcquireInstanceGuard(name, &running), nullptr);
  EXPECT_TRUE(running);
  // Destroying the guard releases the name, and the next call can take it again.
  first.reset();
  EXPECT_NE(AcquireInstanceGuard(name, &running), nullptr);
}

class WindowsProcessTest : public ::testing::Test {
 protected:
  // The sleeper copied under a name of this test's own, so that the list is unambiguous.
  void SetUp() override {
    name_ = u"kivelo-sleeper-" + ToUtf16(std::to_string(std::random_device()() % 100000)) + u".exe";
    program_ = ToUtf16(test::MakeScratchDir("programs")) + u"\\" + name_;
    ASSERT_TRUE(fs::copy_file(KIVELO_SLEEPER, fs::path(program_)));
  }
  std::vector<ProcessEntry> Named() {
    std::vector<ProcessEntry> all, named;
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // a vector.
    EXPECT_TRUE(ListProcesses(&all));
    for (auto& p : all) {
      // Windows file names ignore case, and the list may spell the name differently from the path
      // that was started.
      if (FoldCase(p.image_name) == FoldCase(name_)) named.push_back(p);
    }
    return named;
  }
  std::u16string name_, program_;
};

TEST_F(WindowsProcessTest, StartsWaitsAndReportsTheExitCode) {
  // The line is passed whole, its first word standing in for the program name: the sleeper reads 0
  // as milliseconds and 7 as its exit code.
  auto child = StartProcess(program_, u"ignored 0 7");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(30000), WaitResult::kExited);
  EXPECT_EQ(child->exit_code(), 7);
  EXPECT_EQ(StartProcess(program_ + u".missing", u"x"), nullptr);
}

TEST_F(WindowsProcessTest, ListsAndEndsOnlyTheProcessItDescribes) {
  // One minute keeps the child alive through all the checks below; the test ends it long before
  // that.
  auto child = StartProcess(program_, u"x 60000");
  ASSERT_NE(child, nullptr);
  // Running into the timeout proves that the child is still alive, so it has to be in the list
  // read next.
  EXPECT_EQ(child->Wait(200), WaitResult::kTimedOut);
  std::vector<ProcessEntry> found = Named();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, child->id());
  EXPECT_EQ(FoldCase(found[0].image_path), FoldCase(program_));
  EXPECT_NE(found[0].id, CurrentProcessId());

  ProcessEntry stale = found[0];
  stale.start_time += 1;  // the id taken over by another process since the list was read
  // An id can be reused once its process has ended, so the start time must match as well. The wait
  // that follows shows that the refused call left the child running.
  EXPECT_FALSE(TerminateProcess(stale));
  EXPECT_EQ(child->Wait(100), WaitResult::kTimedOut);
  EXPECT_TRUE(TerminateProcess(found[0]));
  // Termination is not immediate; waiting for the exit makes the empty list below dependable.
  EXPECT_EQ(child->Wait(30000), WaitResult::kExited);
  EXPECT_TRUE(Named().empty());
}

TEST_F(WindowsProcessTest, DetachedStartRunsTheProgram) {
  // No arguments are given, so the sleeper waits 0 ms and leaves nothing running behind the test.
  ASSERT_TRUE(StartDetached(program_, /*as_desktop_user=*/true));
  // It sleeps 0 ms and ends; seeing it is not guaranteed, but the start must have worked and
  // a missing program must not.
  EXPECT_FALSE(StartDetached(program_ + u".missing", false));
}

// A setup reads its raw command line, where "/D=" takes the rest: the line the installer
// builds reaches the program exactly, blanks, quotation marks and Chinese characters included.
TEST(WindowsCommandLineTest, AProgramGetsItsRawLineExactly) {
  // The blank and the Chinese characters in the program's own path mean that it has to be quoted
  // and survive as UTF-16.
  const std::u16string program = ToUtf16(test::MakeScratchDir("setup")) + u"\\奇乐 setup.exe";
  ASSERT_TRUE(fs::copy_file(KIVELO_COMMAND_LINE_RECORDER, fs::path(program)));
  // Splitting the line into arguments and joining them again would lose the double blank of the
  // second folder and alter the quotation marks of the third.
  for (const std::u16string dir :
       {u"C:\\My Games\\AndroidSimulator", u"C:\\My  Games\\奇乐 游戏", u"C:\\It's \"odd\"\\x"}) {
    // The last argument is appended as it stands: the expected line below has quotes around the
    // program but none around the folder, despite its blanks.
    std::optional<std::u16string> line = BuildCommandLine(program, {u"/S"}, u"/D=" + dir);
    ASSERT_TRUE(line);
    auto child = StartProcess(program, *line);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->Wait(30000), WaitResult::kExited);
    EXPECT_EQ(child->exit_code(), 0);
    // The record lies beside the program under its name plus ".line". All three rounds use the
    // same file, so it must hold the latest line alone.
    std::ifstream in(fs::path(program + u".line"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string recorded(bytes.size() / 2, u'\0');
    // The bytes are UTF-16 units, two bytes each; copying them into a string of that type avoids
    // reading a char buffer through a pointer of another type.
    std::memcpy(recorded.data(), bytes.data(), recorded.size() * 2);
    EXPECT_EQ(recorded, u"\"" + program + u"\" /S /D=" + dir) << ToUtf8(recorded);
  }
}

}  // namespace
}  // namespace kivelo::platform
