/*
 * Runs the file helpers on real files and checks both what they return and what they leave on
 * disk. The helpers take Windows-style paths, while the tests prepare and inspect the same files
 * through their host paths, so a helper's result is confirmed independently of it. Refused
 * operations are followed by checks that the old contents survive and that no partial files
 * remain. Process-wide changes are contained: the file size limit applies in a forked child, and
 * the current directory is put back.
 */
#include "util/file_util.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "platform/drives.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "tests/support/test_prefix.h"
#include "util/profile_util.h"
#include "util/run_temp_folder.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;

// Needs a path whose drive is mapped, as value() has no fallback. Paths on the unmapped Q: are
// therefore passed straight to the helpers.
std::string Host(const std::u16string& path) { return platform::ToHostPath(path).value(); }

// Creates missing parent folders and replaces an existing file's contents.
void Put(const std::string& host, const std::string& text = "x") {
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

// A missing file reads as an empty string, so a comparison with non-empty text also proves that
// the file exists.
std::string Slurp(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileUtilTest, ListDirectoryOneLevel) {
  const std::u16string dir = u"C:\\list";
  Put(Host(dir) + "/a.txt");
  Put(Host(dir) + "/sub/deep.txt");
  // The entry already in `dirs` shows that results are appended and the caller's list is not
  // cleared.
  std::vector<std::u16string> dirs{u"kept"}, files;
  ASSERT_TRUE(ListDirectory(dir, &dirs, &files));
  EXPECT_EQ(dirs, (std::vector<std::u16string>{u"kept", u"C:\\list\\sub"}));
  // Entries are full paths, and deep.txt is absent because subfolders are named but not entered.
  EXPECT_EQ(files, std::vector<std::u16string>{u"C:\\list\\a.txt"});
  fs::create_directories(Host(u"C:\\empty"));
  dirs.clear(), files.clear();
  EXPECT_TRUE(ListDirectory(u"C:\\empty", &dirs, &files));
  EXPECT_TRUE(dirs.empty() && files.empty());
  // The return value is what tells a missing directory from an empty one.
  EXPECT_FALSE(ListDirectory(u"C:\\missing", &dirs, &files));
}

TEST(FileUtilTest, WholeFiles) {
  // Neither parent folder exists yet and the name is not ASCII, so the write must create the chain
  // and convert the name.
  const std::u16string path = u"C:\\new\\chain\\文件.bin";
  ByteBuffer data = {0, 1, 2, 255};
  ASSERT_TRUE(WriteWholeFile(path, data));
  EXPECT_EQ(ReadWholeFile(path), data);
  EXPECT_EQ(GetFileSize64(path), 4);
  EXPECT_TRUE(FileExists(path));
  EXPECT_TRUE(FileExists(u"C:\\new\\chain"));
  ASSERT_TRUE(WriteWholeFile(path, std::string_view("")));
  EXPECT_TRUE(ReadWholeFile(path).empty());
  EXPECT_TRUE(ReadWholeFile(u"C:\\missing.bin").empty());
  // Zero is the answer for a missing file, a folder and an empty file alike; FileExists is needed
  // to tell them apart, and it accepts folders too.
  EXPECT_EQ(GetFileSize64(u"C:\\missing.bin"), 0);
  EXPECT_EQ(GetFileSize64(u"C:\\new"), 0);
  EXPECT_FALSE(FileExists(u"C:\\missing.bin"));
  EXPECT_FALSE(WriteWholeFile(u"Q:\\no\\drive.bin", data));
}

TEST(FileUtilTest, WriteWholeFileReportsAShortWrite) {
  // A file size limit makes the disk "full" after 4 KiB, in a child so nothing else feels it.
  const std::u16string path = u"C:\\short\\big.bin";
  ASSERT_TRUE(WriteWholeFile(path, std::string_view("old")));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The signal's default action would kill the child at the limit. With it ignored, the write
    // call returns an error that WriteWholeFile can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    // One MiB against a limit of 4096 bytes must fail, so exit code 0 stands for the expected
    // refusal. _exit skips the test framework's cleanup and the output buffers copied from the
    // parent.
    _exit(WriteWholeFile(path, ByteBuffer(1 << 20, 7)) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code has meaning only if the child ended by itself, so WIFEXITED is tested first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Slurp(Host(path)), "old");  // the failed write left the file as it was
  EXPECT_EQ(std::distance(fs::directory_iterator(Host(u"C:\\short")), {}), 1);  // no leftover
}

// Someone with write access to a folder the installer writes to plants links there; the
// installer (root) must replace a link at its target, and never create or overwrite anything
// outside through one.
TEST(FileUtilTest, PlantedLinksAreReplacedNeverFollowed) {
  const std::string outside = test::MakeScratchDir("outside");
  const std::string secret = outside + "/secret";
  std::ofstream(secret) << "keep";
  const std::string src = Host(u"C:\\planted\\src");
  Put(src + "/uninstall.exe", "program");
  struct Case {
    const char* name;
    const char* link;    // relative to C:\planted\<name>; pointing into `outside`
    const char* target;  // what the link points to, relative to `outside`
    // Runs the helper under test on the case's own folder, and its return value is compared with
    // `result`.
    std::function<bool(const std::u16string& dir)> act;
    bool result;
  };
  // The cases divide by where the link stands. As the final name of a destination it is replaced
  // and the call succeeds; as a folder within the path, or as the source of a copy, it makes the
  // call fail.
  const Case cases[] = {
      {"file", "a.ini", "secret", [](auto& d) { return WriteWholeFile(d + u"\\a.ini", "new"); },
       true},
      {"dangling", "a.ini", "made", [](auto& d) { return WriteWholeFile(d + u"\\a.ini", "new"); },
       true},
      {"folder", "sub", "", [](auto& d) { return WriteWholeFile(d + u"\\sub\\a.ini", "new"); },
       false},
      {"tree", "sub", "", [](auto& d) { return CreateDirectoryTree(d + u"\\sub\\deeper"); }, false},
      {"copy", "uninst.exe", "secret",
       [](auto& d) {
         return CopyWholeFile(u"C:\\planted\\src\\uninstall.exe", d + u"\\uninst.exe");
       },
       true},
      {"copy source", "uninstall.exe", "secret",
       [](auto& d) { return CopyWholeFile(d + u"\\uninstall.exe", d + u"\\uninst.exe"); }, false},
      {"delete", "sub", "", [](auto& d) { return DeleteTree(d + u"\\sub\\secret"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string dir = u"C:\\planted\\" + Utf8ToWide(c.name);
    const std::string host = Host(dir);
    fs::create_directories(host);
    // An empty target makes the link point to the outside folder itself. The target "made" does
    // not exist, so a write that followed the link would create it and be caught by the count
    // below.
    fs::create_symlink(outside + "/" + c.target, host + "/" + c.link);
    EXPECT_EQ(c.act(dir), c.result);
    EXPECT_EQ(Slurp(secret), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 1);  // nothing new outside
    if (c.result) {
      // Success must have turned the link into an ordinary file with its own contents.
      EXPECT_FALSE(fs::is_symlink(host + "/" + c.link));
      EXPECT_NE(Slurp(host + "/" + c.link), "keep");
    }
  }
  // The loop only proves that the contents are not the outside file's; this proves that they are
  // the source's.
  EXPECT_EQ(Slurp(Host(u"C:\\planted\\copy\\uninst.exe")), "program");
}

TEST(FileUtilTest, AReplacedFileKeepsItsModeAndOwner) {
  const std::u16string path = u"C:\\kept\\settings.ini";
  ASSERT_TRUE(WriteWholeFile(path, std::string_view("old")));
  const std::string host = Host(path);
  // Set after the first write, so a replacement that merely took the defaults for new files would
  // lose it.
  ASSERT_EQ(chmod(host.c_str(), 0600), 0);
  // Giving a file to another user normally needs root, so the owner is checked only then.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(host.c_str(), 1234, 1234), 0);
  }
  ASSERT_TRUE(WriteWholeFile(path, std::string_view("new")));
  struct stat st {};
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
  }
  EXPECT_EQ(Slurp(host), "new");
}

// With an empty folder setting the paths built from it have no drive; they must fail, not
// read or write the current directory's files.
TEST(FileUtilTest, PathsWithoutADriveFailInsteadOfUsingTheCurrentDirectory) {
  const std::string cwd = test::MakeScratchDir("cwd");
  // Bait for a path that falls back to the current directory: reading it would return "here"
  // instead of the fallback.
  std::ofstream(cwd + "/devconfig.ini") << "[a]\nk=here\n";
  const fs::path before = fs::current_path();
  fs::current_path(cwd);
  for (const std::u16string dir : {u"", u"\\", u".", u"Data"}) {
    SCOPED_TRACE(WideToUtf8(dir));
    const std::u16string file = AddBackslash(dir) + u"devconfig.ini";
    EXPECT_TRUE(ReadWholeFile(file).empty());
    EXPECT_EQ(ReadProfileString(file, u"a", u"k", u"fallback"), u"fallback");
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(GetFileSize64(file), 0);
    EXPECT_FALSE(WriteWholeFile(AddBackslash(dir) + u"widgets_config.kive", "[]"));
    EXPECT_FALSE(CreateDirectoryTree(AddBackslash(dir) + u"Data"));
    EXPECT_FALSE(DeleteTree(file));
  }
  // Restored before the final checks, which use the absolute path. Later tests share this process
  // and its current directory.
  fs::current_path(before);
  // The planted file is still the only entry, so none of the refused calls created anything.
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd), {}), 1);
  EXPECT_EQ(Slurp(cwd + "/devconfig.ini"), "[a]\nk=here\n");
}

// In the process's own folder of the temporary directory, which the end of its runs removes.
TEST(FileUtilTest, TempNames) {
  std::u16string name = MakeTempFileName(u"WallPaper1.0");
  const std::u16string temp = platform::TempDirectory();
  const std::u16string run = RunTempDirectory();
  // The start time tells this process from another that had the same id at a different time.
  const RunFolderOwner self{platform::CurrentProcessId(),
                            platform::ProcessStartTime(platform::CurrentProcessId()).value()};
  EXPECT_EQ(run, temp + RunFolderName(self) + u"\\");
  ASSERT_TRUE(name.starts_with(run));
  // The name is built from the first three characters of the given prefix, "Wal" from
  // "WallPaper1.0", then one to four hexadecimal digits.
  EXPECT_TRUE(
      std::regex_match(WideToUtf8(name.substr(run.size())), std::regex("Wal[0-9A-F]{1,4}\\.TMP")));
  EXPECT_TRUE(FileExists(name));
  // The file already exists and is empty, so the name is taken as soon as it is returned.
  EXPECT_EQ(GetFileSize64(name), 0);
  std::u16string unpack = TempPathFor(u"KiveloLocalInstallUnzipPackage");
  EXPECT_EQ(unpack, run + u"KiveloLocalInstallUnzipPackage");
  // TempPathFor has created the folder, not just composed its path.
  EXPECT_TRUE(fs::is_directory(Host(unpack)));

  EXPECT_TRUE(RemoveRunTempDirectory());
  EXPECT_TRUE(fs::is_empty(Host(temp)));
  EXPECT_TRUE(MakeTempFileName(u"Main").starts_with(run)) << "made again for a later run";
}

TEST(FileUtilTest, DeleteTree) {
  Put(Host(u"C:\\del\\a\\b\\c.txt"));
  EXPECT_TRUE(DeleteTree(u"C:\\del"));
  EXPECT_FALSE(FileExists(u"C:\\del"));
  // The tree is already gone, and deleting something missing counts as failure.
  EXPECT_FALSE(DeleteTree(u"C:\\del"));
  EXPECT_FALSE(DeleteTree(u"C:\\"));  // a drive's root is never deleted
  // Shows that the refused call removed nothing on its way to the answer.
  EXPECT_TRUE(FileExists(u"C:\\users"));
}

TEST(FileUtilTest, MoveTreeIntoADirectoryOrToANewName) {
  Put(Host(u"C:\\old\\themeA\\theme.kive"), "A");
  Put(Host(u"C:\\old\\themeB\\theme.kive"), "B");
  fs::create_directories(Host(u"C:\\res"));
  // The destination's existence decides the meaning: an existing folder receives the source under
  // its own name, while a path that does not exist becomes the new name.
  EXPECT_TRUE(MoveTree(u"C:\\old\\themeA", u"C:\\res"));  // into the existing directory
  EXPECT_EQ(Slurp(Host(u"C:\\res\\themeA\\theme.kive")), "A");
  EXPECT_FALSE(FileExists(u"C:\\old\\themeA"));
  EXPECT_TRUE(MoveTree(u"C:\\old\\themeB", u"C:\\res\\renamed"));  // to a new name
  EXPECT_EQ(Slurp(Host(u"C:\\res\\renamed\\theme.kive")), "B");
  EXPECT_FALSE(MoveTree(u"C:\\old\\missing", u"C:\\res"));
  EXPECT_FALSE(MoveTree(u"C:\\res", u"C:\\res\\themeA"));  // into itself
}

TEST(FileUtilTest, MoveTreeNeverMergesIntoAFolderOfTheSameName) {
  Put(Host(u"C:\\old\\theme\\theme.kive"), "old");
  Put(Host(u"C:\\old\\theme\\only-old.png"), "o");
  Put(Host(u"C:\\res\\theme\\theme.kive"), "new");
  // C:\res exists, so the target would be C:\res\theme, which is taken. The move is refused as a
  // whole and both trees stay as they were.
  EXPECT_FALSE(MoveTree(u"C:\\old\\theme", u"C:\\res"));
  EXPECT_EQ(Slurp(Host(u"C:\\old\\theme\\theme.kive")), "old");
  EXPECT_TRUE(FileExists(u"C:\\old\\theme\\only-old.png"));
  EXPECT_EQ(Slurp(Host(u"C:\\res\\theme\\theme.kive")), "new");
  EXPECT_FALSE(FileExists(u"C:\\res\\theme\\only-old.png"));
}

TEST(FileUtilTest, MoveTreeAcrossFileSystemsKeepsTheSourceUntilTheCopyIsWhole) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm to move across";
  struct stat shm {
  }, c{};
  stat("/dev/shm", &shm);
  stat(Host(u"C:\\").c_str(), &c);
  // On one file system a plain rename could do the move, and the copying this test is about would
  // not be exercised.
  if (shm.st_dev == c.st_dev) GTEST_SKIP() << "/dev/shm is on the prefix's file system";
  // The process id keeps test runs going on at the same time apart in the shared directory.
  const std::string src = "/dev/shm/kivelo-move-" + std::to_string(getpid());
  ASSERT_TRUE(platform::MapDrive(u'R', src, platform::DriveType::kRamDisk));
  Put(src + "/theme/theme.kive", "t");
  Put(src + "/theme/img/a.png", std::string(100000, 'p'));
  fs::create_directories(Host(u"C:\\res"));
  EXPECT_TRUE(MoveTree(u"R:\\theme", u"C:\\res"));
  EXPECT_EQ(Slurp(Host(u"C:\\res\\theme\\img\\a.png")), std::string(100000, 'p'));
  EXPECT_FALSE(fs::exists(src + "/theme"));

  // A tree that cannot be copied whole (a FIFO has no content to copy) stays where it was,
  // and no partial copy is left behind.
  Put(src + "/bad/theme.kive", "b");
  ASSERT_EQ(mkfifo((src + "/bad/pipe").c_str(), 0644), 0);
  EXPECT_FALSE(MoveTree(u"R:\\bad", u"C:\\res"));
  EXPECT_EQ(Slurp(src + "/bad/theme.kive"), "b");
  EXPECT_FALSE(FileExists(u"C:\\res\\bad"));
  // Neither the final name nor this ".moving" name may remain after the failure.
  EXPECT_FALSE(FileExists(u"C:\\res\\bad.moving"));
  // This folder lies outside the test's C: drive, so the test removes it itself.
  fs::remove_all(src);
}

TEST(FileUtilTest, ThemeLibrary) {
  struct Case {
    std::vector<std::string> files;
    bool empty;
  };
  // A library counts as filled only by a theme.kive exactly one folder down: one at the top or two
  // folders down leaves it empty, and one matching folder among others is enough.
  const Case cases[] = {
      {{}, true},
      {{"a/theme.kive"}, false},
      {{"a/deeper/theme.kive"}, true},
      {{"theme.kive"}, true},  // directly in the library is not a theme folder
      {{"a/other.txt", "b/theme.kive"}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own library. The increment happens here, so the number in a failure
    // message is one above the case's index.
    std::u16string lib = u"C:\\lib" + Utf8ToWide(std::to_string(n++));
    fs::create_directories(Host(lib));
    for (const auto& f : c.files) Put(Host(lib) + "/" + f);
    EXPECT_EQ(IsThemeLibraryEmpty(lib), c.empty) << n;
  }
  EXPECT_TRUE(IsThemeLibraryEmpty(u"C:\\missing"));
}

}  // namespace
}  // namespace kivelo
