/*
 * Runs the registry calls against hive files in the prefix and checks both the answers and what
 * happens to the files. Callers name a root, a key path and optionally a view; the path may be
 * redirected for 32-bit programs before the root's hive is used. Several tests reach past the
 * calls to the file itself: they damage it, plant links beside it, leave a dead writer's file or
 * hold its lock. The last one forks two writers, so the hive's content has to be coordinated
 * between processes and not just within one.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/posix/prefix_internal.h"
#include "platform/prefix.h"
#include "platform/utf.h"

namespace kivelo::platform {
namespace {

// Returns the raw bytes, so that comparing two reads shows any change to the file; a file that
// cannot be opened reads as empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
  ASSERT_EQ(RegSetValue(RegRoot::kCurrentUser, u"Software\\Kivelo", u"InstallDir",
                        RegStringValue(u"C:\\x")),
            RegStatus::kOk);
  RegValue v;
  ASSERT_EQ(RegGetValue(RegRoot::kCurrentUser, u"SOFTWARE\\KIVELO", u"installdir", &v),
            RegStatus::kOk);
  EXPECT_EQ(v, RegStringValue(u"C:\\x"));
  // Writing under another case must hit the same value: the data changes, while the name keeps the
  // spelling of the first write.
  ASSERT_EQ(RegSetValue(RegRoot::kCurrentUser, u"software\\kivelo", u"INSTALLDIR",
                        RegStringValue(u"C:\\y")),
            RegStatus::kOk);
  std::vector<std::u16string> subkeys;
  std::vector<RegNamedValue> values;
  ASSERT_EQ(RegEnumKey(RegRoot::kCurrentUser, u"Software", &subkeys, &values), RegStatus::kOk);
  // The comparison is exact, so any other key already present under Software would fail it.
  EXPECT_EQ(subkeys, std::vector<std::u16string>{u"Kivelo"});
  ASSERT_EQ(RegEnumKey(RegRoot::kCurrentUser, u"Software\\Kivelo", &subkeys, &values),
            RegStatus::kOk);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, u"InstallDir");
  EXPECT_EQ(values[0].value, RegStringValue(u"C:\\y"));
  EXPECT_EQ(RegGetValue(RegRoot::kCurrentUser, u"Software\\Kivelo", u"missing", &v),
            RegStatus::kNotFound);
  // The doubled backslash leaves an empty component, which is refused as invalid and not treated
  // as a missing key.
  EXPECT_EQ(RegSetValue(RegRoot::kCurrentUser, u"a\\\\b", u"x", RegDwordValue(1)),
            RegStatus::kInvalid);
}

TEST(RegistryTest, SoftwareOfTheMachineIsRedirectedForThe32BitView) {
  const std::u16string key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\kivelo";
  // No view is given, and the checks below show that the default one behaves like the 32-bit view:
  // the key lands under WOW6432Node.
  ASSERT_EQ(RegSetValue(RegRoot::kLocalMachine, key, u"DisplayName", RegStringValue(u"奇乐奇乐")),
            RegStatus::kOk);
  EXPECT_TRUE(RegKeyExists(RegRoot::kLocalMachine, key, RegView::k32));
  EXPECT_FALSE(RegKeyExists(RegRoot::kLocalMachine, key, RegView::k64));
  EXPECT_TRUE(
      RegKeyExists(RegRoot::kLocalMachine,
                   u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\kivelo",
                   RegView::k64));
  // The 32-bit view of an already redirected path is not redirected twice, and the user's
  // hive is never redirected.
  EXPECT_EQ(
      RedirectedKeyPath(RegRoot::kLocalMachine, u"SOFTWARE\\WOW6432Node\\x", RegView::kDefault),
      u"SOFTWARE\\WOW6432Node\\x");
  EXPECT_EQ(RedirectedKeyPath(RegRoot::kCurrentUser, u"SOFTWARE\\x", RegView::kDefault),
            u"SOFTWARE\\x");
  EXPECT_EQ(RedirectedKeyPath(RegRoot::kLocalMachine, u"SYSTEM\\x", RegView::kDefault),
            u"SYSTEM\\x");
  // Seeded with the prefix: the machine identifier in the native view.
  RegValue guid;
  // The view must be k64 here; the default view would look under WOW6432Node.
  ASSERT_EQ(RegGetValue(RegRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\Cryptography",
                        u"MachineGuid", &guid, RegView::k64),
            RegStatus::kOk);
  EXPECT_EQ(guid.type, kRegSz);
  // A GUID's text has 32 hex digits and four hyphens, 36 UTF-16 units of two bytes, so 72 bytes
  // means that no terminator is stored.
  EXPECT_EQ(guid.data.size(), 36u * 2);
}

TEST(RegistryTest, DeleteTreeAndValue) {
  RegSetValue(RegRoot::kCurrentUser, u"t\\a\\b", u"v", RegDwordValue(1));
  RegSetValue(RegRoot::kCurrentUser, u"t\\a", u"w", RegDwordValue(2));
  // Shares the prefix t\a without being below it, so it has to outlive the deletion of that tree.
  RegSetValue(RegRoot::kCurrentUser, u"t\\ab", u"v", RegDwordValue(3));
  EXPECT_EQ(RegDeleteValue(RegRoot::kCurrentUser, u"t\\a", u"W"), RegStatus::kOk);
  EXPECT_EQ(RegDeleteValue(RegRoot::kCurrentUser, u"t\\a", u"w"), RegStatus::kNotFound);
  // Deleting a key's last value leaves the key itself in place.
  EXPECT_TRUE(RegKeyExists(RegRoot::kCurrentUser, u"t\\a"));
  EXPECT_EQ(RegDeleteTree(RegRoot::kCurrentUser, u"t\\a"), RegStatus::kOk);
  EXPECT_FALSE(RegKeyExists(RegRoot::kCurrentUser, u"t\\a\\b"));
  EXPECT_TRUE(RegKeyExists(RegRoot::kCurrentUser, u"t\\ab"));
  EXPECT_EQ(RegDeleteTree(RegRoot::kCurrentUser, u"t\\a"), RegStatus::kNotFound);
}

TEST(RegistryTest, AHiveThatDoesNotParseIsNeverOverwritten) {
  RegSetValue(RegRoot::kClassesRoot, u"kivelo", u"v", RegDwordValue(1));
  std::string file = RegHiveFile(RegRoot::kClassesRoot);
  {
    // Appending keeps the good content and adds a key line without its closing bracket, so the
    // file as a whole no longer parses.
    std::ofstream out(file, std::ios::app);
    out << "[HKEY_CLASSES_ROOT\\broken\n";
  }
  const std::string before = ReadFile(file);
  testing::internal::CaptureStderr();
  RegValue v;
  EXPECT_EQ(RegGetValue(RegRoot::kClassesRoot, u"kivelo", u"v", &v), RegStatus::kHiveError);
  // A bool has no room for the hive error, so a key in an unreadable hive counts as absent.
  EXPECT_FALSE(RegKeyExists(RegRoot::kClassesRoot, u"kivelo"));
  EXPECT_EQ(RegSetValue(RegRoot::kClassesRoot, u"kivelo", u"v", RegDwordValue(2)),
            RegStatus::kHiveError);
  EXPECT_EQ(RegDeleteTree(RegRoot::kClassesRoot, u"kivelo"), RegStatus::kHiveError);
  std::string err = testing::internal::GetCapturedStderr();
  // The message gives the file and the line of the damage. The 6 depends on the hive holding just
  // the one key and value written above; another write before the damage would move it.
  EXPECT_NE(err.find(file + ":6:"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(file), before);
}

// A value name from outside (a program name of the manifest becomes one under the
// compatibility layers) once broke the hive's text for good: every later operation failed.
TEST(RegistryTest, ANameWithALineBreakLeavesTheHiveUsable) {
  const std::u16string key = u"Software\\Layers";
  // Written unescaped, this name would end its line and continue as a key line for evil with a
  // value of its own.
  const std::u16string name = u"C:\\K\\x.exe\n[HKEY_CURRENT_USER\\evil]\r\n\"v\"=\"1\"";
  ASSERT_EQ(RegSetValue(RegRoot::kCurrentUser, key, name, RegStringValue(u"WIN7RTM")),
            RegStatus::kOk);
  // This write must cope with the text the first one left, which is where an unescaped name would
  // do its harm.
  ASSERT_EQ(RegSetValue(RegRoot::kCurrentUser, key, u"next", RegDwordValue(7)), RegStatus::kOk);
  RegValue v;
  ASSERT_EQ(RegGetValue(RegRoot::kCurrentUser, key, name, &v), RegStatus::kOk);
  EXPECT_EQ(v, RegStringValue(u"WIN7RTM"));
  EXPECT_FALSE(RegKeyExists(RegRoot::kCurrentUser, u"evil")) << "the name made no key";
  ASSERT_EQ(RegSetValue(RegRoot::kCurrentUser, u"Software\\a\nb", u"x", RegDwordValue(1)),
            RegStatus::kOk);
  ASSERT_EQ(RegGetValue(RegRoot::kCurrentUser, u"Software\\A\nB", u"x", &v), RegStatus::kOk);
  EXPECT_EQ(v, RegDwordValue(1));
}

// The hive is saved through a new file beside it; links planted at names that file might
// take must neither receive the hive nor end up as the hive.
TEST(RegistryTest, SavingIgnoresLinksPlantedBesideTheHive) {
  RegSetValue(RegRoot::kCurrentUser, u"planted", u"v", RegDwordValue(1));
  const std::string file = RegHiveFile(RegRoot::kCurrentUser);
  const std::string outside = file + ".outside";
  std::ofstream(outside) << "keep";
  std::vector<std::string> links;
  // Occupies 256 names built from the hive's path, this process's id and a counter, each a link to
  // the outside file.
  for (int n = 0; n < 256; ++n) {
    links.push_back(file + ".tmp." + std::to_string(getpid()) + "." + std::to_string(n));
    ASSERT_EQ(symlink(outside.c_str(), links.back().c_str()), 0);
  }
  ASSERT_EQ(RegSetValue(RegRoot::kCurrentUser, u"planted", u"v", RegDwordValue(2)), RegStatus::kOk);
  EXPECT_EQ(ReadFile(outside), "keep");
  struct stat st {};
  // lstat looks at the name itself; stat would follow a link and report its target as a regular
  // file.
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  RegValue v;
  ASSERT_EQ(RegGetValue(RegRoot::kCurrentUser, u"planted", u"v", &v), RegStatus::kOk);
  EXPECT_EQ(v, RegDwordValue(2));
  for (const auto& link : links) unlink(link.c_str());
}

// A writer killed between its new file and the rename leaves the new file beside the hives. It
// is a dead writer's only while no writer can be between the two steps: with every hive's
// lock held, never while one hive is in use.
TEST(RegistryTest, NewFilesOfKilledWritersGoOnlyWhenNoHiveIsInUse) {
  ASSERT_EQ(RegSetValue(RegRoot::kCurrentUser, u"k", u"v", RegDwordValue(1)), RegStatus::kOk);
  const std::string folder = PrefixPath("registry");
  const std::string litter = folder + "/.kivelo-new-0123456789abcdef";
  // Has the same prefix but four hex digits where the other has sixteen, so the clean-up must
  // leave it alone.
  const std::string not_a_new_file = folder + "/.kivelo-new-0123";
  std::ofstream(litter) << "[HKEY_CURRENT_USER\\k";
  std::ofstream(not_a_new_file) << "someone's";
  {
    // The lock is on another root's hive than the one the litter mentions: a single hive in use is
    // enough to stop the clean-up.
    FileLock writer(RegHiveFile(RegRoot::kLocalMachine) + ".lock", true);
    ASSERT_TRUE(writer.locked());
    EXPECT_FALSE(RemoveDeadHiveWriterFiles());
    EXPECT_EQ(access(litter.c_str(), F_OK), 0) << "removed under a living writer";
  }
  // Captured and dropped to keep the test log quiet; no check depends on the output.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RemoveDeadHiveWriterFiles());
  testing::internal::GetCapturedStderr();
  EXPECT_NE(access(litter.c_str(), F_OK), 0);
  EXPECT_EQ(access(not_a_new_file.c_str(), F_OK), 0);
  RegValue v;
  EXPECT_EQ(RegGetValue(RegRoot::kCurrentUser, u"k", u"v", &v), RegStatus::kOk);
}

// Each write has to keep what the other process has just stored. If both could load the same state
// and save in turn, the later save would drop the earlier value and the final count would fall
// below 1000.
TEST(RegistryTest, TwoProcessesWritingOneHiveLoseNothing) {
  constexpr int kPerProcess = 500;
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      int failures = 0;
      for (int i = 0; i < kPerProcess; ++i) {
        std::u16string name = ToUtf16("p" + std::to_string(p) + "-" + std::to_string(i));
        // Process 0 writes 0 to 499 and process 1 writes 1000 to 1499, so a value that ended up
        // under the wrong name is noticed.
        if (RegSetValue(RegRoot::kLocalMachine, u"SOFTWARE\\race", name,
                        RegDwordValue(uint32_t(p * 1000 + i))) != RegStatus::kOk) {
          ++failures;
        }
      }
      // _exit ends the child without running the exit handlers and stream flushes inherited from
      // the test program. The exit code is the way its failures reach the parent.
      _exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<RegNamedValue> values;
  ASSERT_EQ(RegEnumKey(RegRoot::kLocalMachine, u"SOFTWARE\\race", nullptr, &values),
            RegStatus::kOk);
  ASSERT_EQ(values.size(), 2u * kPerProcess);
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kPerProcess; ++i) {
      RegValue v;
      std::u16string name = ToUtf16("p" + std::to_string(p) + "-" + std::to_string(i));
      ASSERT_EQ(RegGetValue(RegRoot::kLocalMachine, u"SOFTWARE\\race", name, &v), RegStatus::kOk);
      EXPECT_EQ(v, RegDwordValue(uint32_t(p * 1000 + i)));
    }
  }
}

}  // namespace
}  // namespace kivelo::platform
