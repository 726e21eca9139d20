#include "util/path_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/drives.h"
#include "platform/known_folders.h"
#include "platform/prefix.h"
#include "tests/support/test_prefix.h"
#include "util/file_util.h"
#include "util/reg_util.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;
// Sixty-four bits wide, because products such as 10 * kGiB do not fit a 32-bit integer.
constexpr int64_t kGiB = 1LL << 30;

TEST(PathCheckTest, TextChecksComeFirstInOrder) {
  struct Case {
    std::u16string path;
    PathCheck code;
  };
  // The order shows in the codes: "C" fails on its form before its drive is examined, and a colon
  // is legal only as the second character. The explicit length of 6 keeps the embedded null, where
  // a plain literal would stop. Q: passes the text checks and fails only when written to.
  const Case cases[] = {
      {u"", PathCheck::kEmpty},
      {u"C", PathCheck::kBadPath},
      {u"1:\\x", PathCheck::kBadDrive},
      {u"C;\\x", PathCheck::kBadPath},
      {u"CD\\x", PathCheck::kBadPath},
      {u"C:\\a/b", PathCheck::kIllegalChar},
      {u"C:\\a:b", PathCheck::kIllegalChar},
      {u"C:\\a\"b", PathCheck::kIllegalChar},
      {u"C:\\a?", PathCheck::kIllegalChar},
      {u"C:\\a*", PathCheck::kIllegalChar},
      {u"C:\\<a", PathCheck::kIllegalChar},
      {u"C:\\a>", PathCheck::kIllegalChar},
      {u"C:\\a|b", PathCheck::kIllegalChar},
      {u"C:\\a\nb", PathCheck::kIllegalChar},  // control characters reach registry names
      {u"C:\\a\rb", PathCheck::kIllegalChar},
      {u"C:\\a\tb", PathCheck::kIllegalChar},
      {std::u16string(u"C:\\a\0b", 6), PathCheck::kIllegalChar},
      {u"C:\\a\x7f", PathCheck::kIllegalChar},
      {u"c:\\Program Files\\奇乐 壁纸.v2", PathCheck::kOk},
      {u"C:", PathCheck::kOk},
      {u"C:\\", PathCheck::kOk},
      {u"Q:\\no\\such\\drive", PathCheck::kNotWritable},
  };
  for (const auto& c : cases) {
    // With a required size of 0 the space check cannot be the reason for a result.
    EXPECT_EQ(CheckTargetPath(c.path, 0), c.code) << WideToUtf8(c.path);
  }
}

TEST(PathCheckTest, SuccessLeavesTheDirectoryAndNoProbe) {
  const std::u16string dir = u"C:\\Games\\奇乐\\new";
  ASSERT_EQ(CheckTargetPath(dir, 1), PathCheck::kOk);
  std::string host = platform::ToHostPath(dir).value();
  ASSERT_TRUE(fs::is_directory(host));
  // The check created the missing folders and wrote there, and an empty folder shows that its
  // trial file is gone.
  EXPECT_TRUE(fs::is_empty(host));
}

TEST(PathCheckTest, SpaceIsComparedWithTheDrivesFreeBytes) {
  // The last argument is the free space the drive reports, so exact limits can be tested without
  // filling a disk.
  ASSERT_TRUE(
      platform::MapDrive(u'D', test::MakeScratchDir("d"), platform::DriveType::kFixed, 10 * kGiB));
  EXPECT_EQ(CheckTargetPath(u"D:\\x", 10 * kGiB), PathCheck::kOk);  // equal passes
  EXPECT_EQ(CheckTargetPath(u"D:\\x", 10 * kGiB + 1), PathCheck::kNoSpace);
  // The size is rounded for display, so the one extra byte does not show.
  EXPECT_EQ(PathCheckMessage(PathCheck::kNoSpace, 10 * kGiB + 1), u"空间不足，至少需要10.00GB！");
  ASSERT_TRUE(
      platform::MapDrive(u'D', test::MakeScratchDir("full"), platform::DriveType::kFixed, 0));
  EXPECT_EQ(CheckTargetPath(u"D:\\x", 0), PathCheck::kOk);  // no requirement, no space test
  EXPECT_EQ(CheckTargetPath(u"D:\\x", 1), PathCheck::kNoSpace);
  // Space unknown (the drive's directory is gone): the write test decides.
  ASSERT_TRUE(platform::MapDrive(u'G', "/proc/kivelo-missing", platform::DriveType::kFixed));
  EXPECT_EQ(CheckTargetPath(u"G:\\x", 1), PathCheck::kNotWritable);
  // A location that refuses new files.
  ASSERT_TRUE(platform::MapDrive(u'P', "/proc", platform::DriveType::kFixed));
  // /proc refuses new files even to root, so the result does not depend on who runs the test.
  EXPECT_EQ(CheckTargetPath(u"P:\\kivelo", 0), PathCheck::kNotWritable);
}

TEST(PathCheckTest, Messages) {
  struct Case {
    PathCheck code;
    std::u16string text;
  };
  const Case cases[] = {
      {PathCheck::kOk, u""},
      {PathCheck::kEmpty, u"路径不能为空！"},
      {PathCheck::kBadDrive, u"无效的磁盘符号！"},
      {PathCheck::kBadPath, u"无效的路径！"},
      {PathCheck::kIllegalChar, u"路径包含非法字符！"},
      {PathCheck::kNoSpace, u"空间不足，至少需要1.00KB！"},
      {PathCheck::kNotWritable, u"所选路径没有写文件权限！"},
      {PathCheck(7), u""},
  };
  // 1024 is the required size, which appears only in the text for kNoSpace. A code without a text
  // of its own gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(PathCheckMessage(c.code, 1024), c.text);
}

TEST(PathCheckTest, FormatByteSize) {
  struct Case {
    int64_t bytes;
    std::u16string text;
  };
  // The next unit starts when the value exceeds 1000 of the present one, though units are 1024
  // apart: 1024000 is exactly 1000.00KB, while one byte more becomes 1024001 / 1048576, shown as
  // 0.98MB. Plain bytes are printed from the signed low 32 bits, hence -1B.
  const Case cases[] = {
      {0, u"0B"},
      {999, u"999B"},
      {1000, u"1000B"},
      {1024, u"1.00KB"},
      {1024000, u"1000.00KB"},
      {1024001, u"0.98MB"},
      {1048576000, u"1000.00MB"},
      {1073741824, u"1.00GB"},
      {-1, u"-1B"},
      {-4294967296LL + 5, u"5B"},  // the low 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(PathCheckTest, DefaultDirectoriesPreferTheRoomiestFixedDrive) {
  const std::u16string appdata = AppDataDir();
  // The drives' limits only lower what the host's disk has free: they stay well below it, so
  // that the order they set holds on a fuller disk too.
  std::error_code ec;
  const int64_t host_free = int64_t(fs::space(platform::PrefixDir(), ec).available);
  if (ec || host_free < 64 * 1024 * 1024) GTEST_SKIP() << "the host's disk has almost no room";
  const int64_t unit = std::min<int64_t>(host_free / 10, 10 * kGiB);
  ASSERT_TRUE(platform::MapDrive(u'C', platform::PrefixDir() + "/drive_c",
                                 platform::DriveType::kFixed, 5 * unit));
  EXPECT_EQ(FindRoomiestFixedDrive(), u'C');
  EXPECT_EQ(DefaultResourceDir(), appdata + u"\\KiveloResource");
  EXPECT_EQ(DefaultGameDir(), appdata + u"\\KiveloGame");

  const std::string d = test::MakeScratchDir("d");
  ASSERT_TRUE(platform::MapDrive(u'D', d, platform::DriveType::kFixed, 8 * unit));
  ASSERT_TRUE(platform::MapDrive(u'E', d, platform::DriveType::kRemovable, 9 * unit));
  EXPECT_EQ(FindRoomiestFixedDrive(), u'D');
  EXPECT_EQ(DefaultResourceDir(), u"D:\\KiveloResource");
  EXPECT_EQ(DefaultGameDir(), u"D:\\KiveloGame");
  EXPECT_FALSE(FileExists(u"D:\\KiveloResource"));  // nothing is created

  ASSERT_TRUE(platform::MapDrive(u'F', d, platform::DriveType::kFixed, 5 * unit));
  ASSERT_TRUE(platform::MapDrive(u'D', d, platform::DriveType::kFixed, 5 * unit));
  EXPECT_EQ(FindRoomiestFixedDrive(), u'C');  // the earliest among equals
}

TEST(PathCheckTest, ResolveDataDirTakesTheFirstCandidateThatWorks) {
  // An answer remembered from an earlier test in this process would otherwise be returned.
  ForgetDataDirForTesting();
  std::u16string documents = AddBackslash(DocumentsDir()) + u"Kivelo";
  EXPECT_FALSE(FileExists(documents));
  // The lookup creates the folder it returns, as the checks before and after show.
  EXPECT_EQ(ResolveDataDir(), documents);
  EXPECT_TRUE(FileExists(documents));

  // The registered data directory comes first (normalised), and the answer is remembered.
  ASSERT_TRUE(WriteUserRegString(u"SOFTWARE\\kivelo", u"KiveloAppData", u"C:/Data/Kivelo/"));
  // The new registry value has no effect until the remembered answer is dropped.
  EXPECT_EQ(ResolveDataDir(), documents);
  ForgetDataDirForTesting();
  // Normalising turned the forward slashes into backslashes and removed the last one.
  EXPECT_EQ(ResolveDataDir(), u"C:\\Data\\Kivelo");
  EXPECT_TRUE(FileExists(u"C:\\Data\\Kivelo"));

  // An unusable registered directory falls through to the documents folder.
  ASSERT_TRUE(WriteUserRegString(u"SOFTWARE\\kivelo", u"KiveloAppData", u"Q:\\gone"));
  ForgetDataDirForTesting();
  EXPECT_EQ(ResolveDataDir(), documents);
}

}  // namespace
}  // namespace kivelo
