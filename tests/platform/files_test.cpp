#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/drives.h"
#include "platform/held_file.h"
#include "platform/utf.h"
#include "tests/support/shell_command.h"
#include "tests/support/test_prefix.h"

namespace kivelo::platform {
namespace {

namespace fs = std::filesystem;

// Throws when the path has no host counterpart, so it is only for paths on a mapped drive.
std::string Host(const std::u16string& path) { return ToHostPath(path).value(); }

void Put(const std::string& host, const std::string& text) {
  // The parent folders are made first because ofstream does not create them. The stream is a
  // temporary that closes at the end of its statement, so the text is on file before the next
  // step.
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string too, so comparing with "" would not prove
// that a file exists.
std::string Slurp(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool AppendText(const std::u16string& path, std::string_view text) {
  File file = OpenForAppend(path);
  // Close counts towards the result, since a write error may surface only there. After a failed
  // open or write the later steps are skipped.
  return file.is_open() && file.Write(text.data(), text.size()) && file.Close();
}

TEST(FilesTest, AppendSizeTruncateAndRead) {
  const std::u16string path = u"C:\\files\\new\\部分.temp";
  ASSERT_TRUE(AppendText(path, "abc"));  // the missing folders are made
  ASSERT_TRUE(AppendText(path, "de"));
  EXPECT_EQ(Slurp(Host(path)), "abcde");
  EXPECT_EQ(FileSize(path), 5);
  {
    // The inner block ends this File's life before the contents are read back. After the cut to 0
    // the write lands at the new end, so the file holds just "x" and no gap of five bytes before
    // it.
    File file = OpenForAppend(path);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(file.Size(), 5);
    EXPECT_TRUE(file.Truncate(0));
    EXPECT_EQ(file.Size(), 0);
    EXPECT_TRUE(file.Write("x", 1));
  }
  EXPECT_EQ(Slurp(Host(path)), "x");

  File reader = OpenForRead(path);
  ASSERT_TRUE(reader.is_open());
  char buf[8];
  // Read returns the number of bytes it got: 1 of the 8 asked for, then 0 at the end of the file.
  EXPECT_EQ(reader.Read(buf, sizeof buf), 1);
  EXPECT_EQ(reader.Read(buf, sizeof buf), 0);

  // What cannot be opened says why, and nothing is made.
  EXPECT_FALSE(OpenForRead(u"C:\\files\\missing").is_open());
  EXPECT_NE(OpenForRead(u"C:\\files\\missing").error(), "");
  EXPECT_FALSE(OpenForAppend(u"C:\\files\\new").is_open());  // a directory
  EXPECT_FALSE(OpenForAppend(u"Q:\\unmapped").is_open());
  EXPECT_FALSE(OpenForAppend(u"relative").is_open());
  // A folder has no size, just like a missing file; neither is reported as 0.
  EXPECT_EQ(FileSize(u"C:\\files\\new"), std::nullopt);
  EXPECT_EQ(FileSize(u"C:\\files\\missing"), std::nullopt);
}

TEST(FilesTest, RenameLinkAndCopyReplaceTheTarget) {
  const std::u16string dir = u"C:\\files\\names";
  Put(Host(dir + u"\\a"), "first");
  Put(Host(dir + u"\\old"), "old");

  ASSERT_TRUE(LinkOrCopyReplacing(dir + u"\\a", dir + u"\\old"));
  EXPECT_EQ(Slurp(Host(dir + u"\\old")), "first");
  // Two names for one file show that a hard link was made and not a copy, which equal contents
  // alone could not tell.
  EXPECT_EQ(fs::hard_link_count(Host(dir + u"\\a")), 2u);
  ASSERT_TRUE(RenameReplacing(dir + u"\\a", dir + u"\\b"));
  EXPECT_FALSE(PathExists(dir + u"\\a"));
  EXPECT_EQ(Slurp(Host(dir + u"\\b")), "first");
  ASSERT_TRUE(CopyFileReplacing(dir + u"\\b", dir + u"\\c"));
  EXPECT_EQ(Slurp(Host(dir + u"\\c")), "first");
  // The count of 1 shows the reverse for a copy: "c" is a file of its own, although "b" still
  // shares its data with "old".
  EXPECT_EQ(fs::hard_link_count(Host(dir + u"\\c")), 1u);

  EXPECT_FALSE(RenameReplacing(dir + u"\\missing", dir + u"\\d"));
  EXPECT_FALSE(LinkOrCopyReplacing(dir + u"\\missing", dir + u"\\d"));
  // A failed rename or link must not leave an empty or partial target behind.
  EXPECT_FALSE(PathExists(dir + u"\\d"));
  // Across drives (different host folders) a second name is a copy.
  ASSERT_TRUE(MapDrive(u'D', test::MakeScratchDir("other-drive"), DriveType::kFixed));
  ASSERT_TRUE(LinkOrCopyReplacing(dir + u"\\b", u"D:\\b"));
  EXPECT_EQ(Slurp(Host(u"D:\\b")), "first");
}

// A link planted where a file is made, renamed to or copied to is replaced, never written
// through; a link standing in for a folder on the way makes the step fail. Nothing outside
// changes either way.
TEST(FilesTest, PlantedLinksAreNeverFollowed) {
  const std::string outside = test::MakeScratchDir("outside");
  const std::string secret = outside + "/secret";
  Put(secret, "keep");
  struct Case {
    const char* name;
    const char* link;    // in C:\planted\<name>, pointing into `outside`
    const char* points;  // relative to `outside`
    std::function<bool(const std::u16string& dir)> act;
    // The expected return value of act. When true, the planted name must also end up as a regular
    // file holding "new".
    bool result;
  };
  // Makes a fresh regular file inside the case's own folder and returns its Windows path, so that
  // only the target side of the operation meets a link.
  const auto source = [](const std::u16string& d) {
    Put(Host(d) + "/source", "new");
    return d + u"\\source";
  };
  // The dangling link points at "made", which does not exist, so following it would create a
  // second file outside. The "below" cases link the folder "sub" to the outside folder itself. In
  // "link source" the link is the file to be linked from, and the operation must refuse it.
  const Case cases[] = {
      {"append", "f", "secret", [](auto& d) { return AppendText(d + u"\\f", "new"); }, true},
      {"append dangling", "f", "made", [](auto& d) { return AppendText(d + u"\\f", "new"); }, true},
      {"append below", "sub", "", [](auto& d) { return AppendText(d + u"\\sub\\f", "new"); },
       false},
      {"rename", "f", "secret", [&](auto& d) { return RenameReplacing(source(d), d + u"\\f"); },
       true},
      {"rename below", "sub", "",
       [&](auto& d) { return RenameReplacing(source(d), d + u"\\sub\\f"); }, false},
      {"link", "f", "secret", [&](auto& d) { return LinkOrCopyReplacing(source(d), d + u"\\f"); },
       true},
      {"link below", "sub", "",
       [&](auto& d) { return LinkOrCopyReplacing(source(d), d + u"\\sub\\f"); }, false},
      {"link source", "f", "secret",
       [](auto& d) { return LinkOrCopyReplacing(d + u"\\f", d + u"\\g"); }, false},
      {"copy", "f", "secret", [&](auto& d) { return CopyFileReplacing(source(d), d + u"\\f"); },
       true},
      {"replace", "f", "secret", [](auto& d) { return ReplaceFileContents(d + u"\\f", "new"); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string dir = u"C:\\planted\\" + ToUtf16(c.name);
    const std::string host = Host(dir);
    fs::create_directories(host);
    // Planted on the host side before act runs, under the case's own folder, so no case sees
    // another's leftovers.
    fs::create_symlink(outside + "/" + c.points, host + "/" + c.link);
    EXPECT_EQ(c.act(dir), c.result);
    EXPECT_EQ(Slurp(secret), "keep");
    // The one entry is "secret"; a second would mean that something was written through a link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 1);  // nothing new outside
    if (c.result) {
      EXPECT_FALSE(fs::is_symlink(host + "/" + c.link));
      EXPECT_EQ(Slurp(host + "/" + c.link), "new");
    }
  }
}

TEST(FilesTest, FileMd5) {
  const std::u16string dir = u"C:\\md5";
  Put(Host(dir + u"\\empty"), "");
  Put(Host(dir + u"\\abc"), "abc");
  Put(Host(dir + u"\\million"), std::string(1000000, 'a'));
  EXPECT_EQ(FileMd5(dir + u"\\empty"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(FileMd5(dir + u"\\abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(FileMd5(dir + u"\\million"), "7707d6ae4e027c70eea2a935c2296f21");
  // Larger than one read: against the system's own tool.
  std::string big(5 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7919 >> 3);
  Put(Host(dir + u"\\big"), big);
  test::ShellRun md5sum = test::Shell("md5sum '" + Host(dir + u"\\big") + "'");
  ASSERT_EQ(md5sum.status, 0) << md5sum.out;
  EXPECT_EQ(FileMd5(dir + u"\\big"), md5sum.out.substr(0, 32));

  EXPECT_EQ(FileMd5(dir + u"\\missing"), "");
  EXPECT_EQ(FileMd5(dir), "");  // a directory

  // Through a held file: the same digests, read by its handle, as often as asked.
  for (const char16_t* name : {u"\\empty", u"\\abc", u"\\big"}) {
    std::optional<HeldFile> held = HeldFile::Open(dir + name);
    ASSERT_TRUE(held);
    EXPECT_EQ(FileMd5(*held), FileMd5(dir + name));
    EXPECT_EQ(FileMd5(*held), FileMd5(dir + name));  // from the first byte again
  }
  // What is held is the file that was opened, whatever takes its name later.
  std::optional<HeldFile> held = HeldFile::Open(dir + u"\\abc");
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->IsStillAt());
  Put(Host(dir + u"\\new"), "other");
  fs::rename(Host(dir + u"\\new"), Host(dir + u"\\abc"));
  EXPECT_EQ(FileMd5(*held), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_FALSE(held->IsStillAt());
  EXPECT_FALSE(HeldFile::Open(dir + u"\\missing"));
  EXPECT_FALSE(HeldFile::Open(dir));
}

// A folder for programs started with administrator rights: this user's alone.
TEST(FilesTest, PrivateDirectoriesAreThisUsersAlone) {
  const std::u16string dir = u"C:\\private\\run";
  ASSERT_TRUE(MakePrivateDirectory(dir));
  EXPECT_EQ(fs::status(Host(dir)).permissions() & fs::perms::all, fs::perms::owner_all);
  // One that is there already is narrowed, not widened by the umask of whoever made it.
  fs::permissions(Host(dir), fs::perms::all);
  ASSERT_TRUE(MakePrivateDirectory(dir));
  EXPECT_EQ(fs::status(Host(dir)).permissions() & fs::perms::all, fs::perms::owner_all);
  // A link at the name is not a directory of ours.
  fs::create_directories(Host(u"C:\\elsewhere"));
  fs::create_directory_symlink(Host(u"C:\\elsewhere"), Host(u"C:\\private\\link"));
  EXPECT_FALSE(MakePrivateDirectory(u"C:\\private\\link"));
  EXPECT_EQ(fs::status(Host(u"C:\\elsewhere")).permissions() & fs::perms::all,
            fs::status(Host(u"C:\\private")).permissions() & fs::perms::all);
}

}  // namespace
}  // namespace kivelo::platform
