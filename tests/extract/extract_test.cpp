/*
 * Extracts archives made at build time and judges the outcome by the files on disk, the return
 * value and the messages a RecordingWindow collected. A readable archive must give a tree whose
 * Snapshot equals that of its input directory, while broken, escaping or specially named ones must
 * fail within limits each test sets. Extraction goes to a "dest" below a directory from
 * MakeScratchDir. Where a run may delete its archive on success, the test first copies the fixture
 * there, because the fixtures are shared between tests; the blocked run in the replacement test
 * uses the fixture itself, since failing must keep it.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "extract/extract_package.h"
#include "platform/drives.h"
#include "platform/known_folders.h"
#include "platform/utf.h"
#include "tests/extract/extract_fixture.h"
#include "tests/extract/recording_window.h"
#include "tests/support/test_prefix.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;

// Gives the number of file messages to expect. A link to a regular file counts too, since
// is_regular_file() follows links, but linked directories are not entered.
size_t CountFiles(const fs::path& root) {
  size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

// libarchive's own verdict on reading every item's data: empty when it can.
std::string LibarchiveReadError(const std::string& path) {
  archive* a = archive_read_new();
  archive_read_support_format_7zip(a);  // the probed fixtures are 7z archives
  std::string error;
  // The last argument is the block size for reading the file, in bytes.
  if (archive_read_open_filename(a, path.c_str(), 65536) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    int r;
    // A warning is about the name (this process's locale cannot show it), not the data.
    while ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
      const void* block;
      size_t size;
      la_int64_t offset;
      // The blocks are thrown away: fetching them is what makes libarchive decode the data, and a
      // method it lacks shows up here, not while reading the headers.
      while ((r = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
      }
      // ARCHIVE_EOF here means only that this item has ended, and the outer loop goes on to the
      // next header. Any other code leaves both loops with r still holding the failure.
      if (r != ARCHIVE_EOF) break;
    }
    // An r of ARCHIVE_EOF now comes from the header call, so the whole archive was read. The error
    // text may be null, which a std::string cannot be built from, hence the fallback.
    if (r != ARCHIVE_EOF) error = archive_error_string(a) ? archive_error_string(a) : "error";
  } else {
    error = "cannot open";
  }
  // The error text belongs to the archive object, so it had to be copied into the string before
  // this call.
  archive_read_free(a);
  return error;
}

// One archive with the properties its format gives it; the flags decide which checks the test can
// make.
struct Readable {
  const char* archive;
  const char* input;  // the directory it was made from
  bool times;         // modification times are stored
  bool sizes;         // item sizes are stored, so a total is announced
  // Made with a method this libarchive may not decode: skipped, with libarchive's reason,
  // when libarchive itself cannot read it.
  bool may_be_unsupported;
};

// GoogleTest finds this by argument-dependent lookup and prints the archive's name for a failing
// case instead of the struct's raw bytes.
void PrintTo(const Readable& c, std::ostream* os) { *os << c.archive; }

class ReadableFixtureTest : public testing::TestWithParam<Readable> {};

TEST_P(ReadableFixtureTest, ExtractsByteIdenticalWithProgressTo100) {
  const Readable& c = GetParam();
  if (c.may_be_unsupported) {
    // Asking libarchive directly keeps a missing decoder apart from a fault in the extraction: if
    // libarchive can read the archive, the test goes on and ExtractPackage has to succeed as well.
    std::string error = LibarchiveReadError(FixturePath(c.archive));
    if (!error.empty()) {
      GTEST_SKIP() << "libarchive " << ARCHIVE_VERSION_ONLY_STRING << " cannot decode " << c.archive
                   << ": " << error;
    }
  }
  std::string dest = test::MakeScratchDir("readable") + "/dest";
  test::RecordingWindow window;
  Kivelo7z sink(&window, u"component");
  ASSERT_TRUE(ExtractPackage(sink, Win(FixturePath(c.archive)), Win(dest), 0, false));
  // Comparing whole maps catches surplus items as well as missing or changed ones. Without stored
  // times both sides leave them out, since the extracted files could not match the input's.
  EXPECT_EQ(Snapshot(dest, c.times), Snapshot(FixturePath(c.input), c.times));

  auto messages = window.Take();
  ASSERT_FALSE(messages.empty());
  // The end of the archive is announced by a file message with empty text, and nothing may follow
  // it.
  EXPECT_EQ(messages.back().message, UM_UNZIP_FILE);
  EXPECT_EQ(messages.back().text, u"");
  uint32_t last_percent = 0;
  size_t file_messages = 0;
  for (const auto& m : messages) {
    if (m.message == UM_UNZIP_PROGRESS) {
      // Progress may repeat a value but not fall back.
      EXPECT_GE(m.value, last_percent);
      EXPECT_EQ(m.text, u"component");
      last_percent = m.value;
    } else if (!m.text.empty()) {
      ++file_messages;
      // The message carries a Windows path, so it is mapped back to the host before the file is
      // looked up. Going through UTF-16 afterwards keeps names outside the ANSI code page intact
      // on Windows.
      std::optional<std::string> host = platform::ToHostPath(m.text);
      ASSERT_TRUE(host) << "not a Windows path";
      EXPECT_TRUE(fs::is_regular_file(platform::ToUtf16(*host)));
    }
  }
  // Without stored sizes there is no total to take a percentage of, so last_percent must still be
  // 0, whether no progress message came or only ones with 0.
  EXPECT_EQ(last_percent, c.sizes ? 100u : 0u);
  // Directories are not announced: the count must equal the number of files alone.
  EXPECT_EQ(file_messages, CountFiles(FixturePath(c.input)));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReadableFixtureTest,
                         testing::Values(Readable{"lzma.7z", "tree", true, true, false},
                                         Readable{"lzma2.7z", "tree", true, true, false},
                                         Readable{"lzma2-nonsolid.7z", "tree", true, true, false},
                                         Readable{"bcj.7z", "tree", true, true, false},
                                         Readable{"bcj2.7z", "tree", true, true, false},
                                         Readable{"delta.7z", "tree", true, true, false},
                                         Readable{"deflate.7z", "tree", true, true, false},
                                         Readable{"copy.7z", "tree", true, true, false},
                                         Readable{"copy-nonsolid.7z", "tree", true, true, false},
                                         Readable{"ppmd-text.7z", "text", true, true, false},
                                         Readable{"ppmd.7z", "tree", true, true, true},
                                         Readable{"arm64.7z", "tree", true, true, true},
                                         Readable{"deflate.zip", "tree", true, true, false},
                                         Readable{"text.lzma", "lzma_in", false, false, false},
                                         // The format comes from the content, not the name.
                                         Readable{"lzma2-renamed.bin", "tree", true, true, false}),
                         [](const testing::TestParamInfo<Readable>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "lzma2-nonsolid.7z" becomes "lzma2_nonsolid_7z". Two
                           // archives must not end up with the same name after this.
                           std::string name = info.param.archive;
                           for (char& ch : name) {
                             // The cast is needed because isalnum is undefined for a negative
                             // char.
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Whatever is in `dest` is a complete, correct input file; no temporary file is left.
void ExpectOnlyWholeFiles(const fs::path& dest, const fs::path& input) {
  // A failed extraction need not have created the destination, and the iterator would throw on a
  // missing directory.
  if (!fs::exists(dest)) return;
  for (const auto& e : fs::recursive_directory_iterator(dest)) {
    fs::path rel = fs::relative(e.path(), dest);
    // Checked before directories are skipped, so a directory with the temporary name fails as
    // well.
    EXPECT_EQ(Utf8(rel).find(".kivelo-part"), std::string::npos) << rel;
    if (!e.is_regular_file()) continue;
    // A failed ASSERT returns from this helper only; the calling test carries on with its
    // remaining checks.
    ASSERT_TRUE(fs::is_regular_file(input / rel)) << rel;
    EXPECT_EQ(ReadFile(e.path()), ReadFile(input / rel)) << rel << " is not its input";
  }
}

TEST(ExtractTest, EncryptedDamagedAndTruncatedArchivesFailCleanly) {
  struct Case {
    const char* archive;
    const char* input;
    const char* missing;  // an item that must not appear
    bool opens;           // the archive opens, so its end is announced
  };
  const Case cases[] = {
      {"aes.7z", "tree", "text.txt", true},
      {"aes-headers.7z", "tree", "text.txt", false},
      {"truncated.7z", "tree", "text.txt", false},
      {"damaged.7z", "damaged_in", "text.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    std::string scratch = test::MakeScratchDir("broken");
    std::string archive = scratch + "/package.7z";
    fs::copy_file(FixturePath(c.archive), archive);
    std::string dest = scratch + "/dest";
    test::RecordingWindow window;
    Kivelo7z sink(&window, u"component");
    // Deletion is requested on purpose, to show that a failure overrides it.
    EXPECT_FALSE(ExtractPackage(sink, Win(archive), Win(dest), 0, /*remove_after=*/true));
    EXPECT_TRUE(fs::exists(archive)) << "a failed archive is kept";
    EXPECT_FALSE(fs::exists(fs::path(dest) / c.missing));
    // Items written before the failure may stay, so the destination is not required to be empty,
    // only free of partial or wrong files.
    ExpectOnlyWholeFiles(dest, FixturePath(c.input));
    auto messages = window.Take();
    // An archive that opens and then fails on an item still sends the closing message; one that
    // cannot be opened sends nothing.
    if (c.opens) {
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages.back().message, UM_UNZIP_FILE);
      EXPECT_EQ(messages.back().text, u"");
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
}

TEST(ExtractTest, ItemsLeadingOutsideFailAndWriteNothingOutside) {
  const char* const archives[] = {
      "dotdot.7z",  "dotdot-inner.7z",  "absolute.7z",   "drive.zip", "dotdot-backslash.zip",
      "link-up.7z", "link-absolute.7z", "link-chain.7z",
  };
  const fs::path absolute_target = "/tmp/kivelo-extract-escape-check";
  for (const char* name : archives) {
    SCOPED_TRACE(name);
    fs::path box = test::MakeScratchDir("escape");
    // Two levels below the box, so that an item climbing one or two directories still lands where
    // the loop below can see it.
    fs::path dest = box / "work" / "dest";
    Kivelo7z sink;
    EXPECT_FALSE(ExtractPackage(sink, Win(FixturePath(name)), Win(dest.string()), 0, false));
    // Only the destination itself may exist up there.
    for (const auto& e : fs::recursive_directory_iterator(box)) {
      fs::path p = e.path();
      // rfind(x, 0) == 0 means "starts with x". With dest at box/work/dest, box/work passes as an
      // ancestor and box/work/dest/a as inside, while box/evil.txt is neither and fails.
      bool inside = p.string().rfind(dest.string(), 0) == 0;
      bool ancestor = dest.string().rfind(p.string(), 0) == 0;
      EXPECT_TRUE(inside || ancestor) << p << " was written outside";
      if (inside && e.is_symlink()) {
        // A relative target counts from the link's own directory, and an absolute one replaces
        // that prefix in operator/. The weak form is used because the target need not exist.
        fs::path resolved = fs::weakly_canonical(p.parent_path() / fs::read_symlink(p));
        EXPECT_EQ(resolved.string().rfind(fs::weakly_canonical(dest).string(), 0), 0u)
            << p << " leads outside";
      }
    }
    // Absolute destinations lie beyond the box, so the loop cannot notice them and they are
    // checked by name.
    EXPECT_FALSE(fs::exists(absolute_target));
    EXPECT_FALSE(fs::exists(platform::ToHostPath(u"C:\\evil.txt").value()));
  }
}

// Every item is checked before the first is written, so the ordinary item before the special
// one is not written either.
TEST(ExtractTest, ItemsWindowsNamesSpeciallyFailAndWriteNothing) {
  for (const char* name : {"device-name.7z", "stream-name.zip", "trailing-dot.7z"}) {
    SCOPED_TRACE(name);
    fs::path dest = fs::path(test::MakeScratchDir("special")) / "dest";
    Kivelo7z sink;
    EXPECT_FALSE(ExtractPackage(sink, Win(FixturePath(name)), Win(dest.string()), 0, false));
    EXPECT_FALSE(fs::exists(dest / "ok.txt"));
  }
}

TEST(ExtractTest, ReplacesExistingFilesAndStopsAtOneThatCannotBeReplaced) {
  std::string dest = test::MakeScratchDir("replace") + "/dest";
  const std::u16string archive = Win(FixturePath("lzma2.7z"));
  Kivelo7z silent;
  ASSERT_TRUE(ExtractPackage(silent, archive, Win(dest), 0, false));
  { std::ofstream(dest + "/text.txt", std::ios::trunc) << "changed"; }
  // The second run must restore both the content and the modification time of the changed file, as
  // the snapshots include times.
  ASSERT_TRUE(ExtractPackage(silent, archive, Win(dest), 0, false));
  EXPECT_EQ(Snapshot(dest, true), Snapshot(FixturePath("tree"), true));

  // A directory with content where a file goes cannot be removed: the extraction stops there
  // and still announces the archive's end.
  const fs::path blocked = fs::path(dest) / "nested/a/b/c.txt";
  fs::remove(blocked);
  // The child directory matters: an empty directory could be removed by a plain remove, one with
  // content cannot.
  fs::create_directories(blocked / "keep");
  test::RecordingWindow window;
  Kivelo7z sink(&window, u"component");
  EXPECT_FALSE(ExtractPackage(sink, archive, Win(dest), 0, true));
  EXPECT_TRUE(fs::is_directory(blocked / "keep"));
  EXPECT_TRUE(fs::exists(FixturePath("lzma2.7z")));
  auto messages = window.Take();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().message, UM_UNZIP_FILE);
  EXPECT_EQ(messages.back().text, u"");
}

TEST(ExtractTest, MissingArchiveGivesNoMessageAndWritesNothing) {
  std::string scratch = test::MakeScratchDir("missing");
  test::RecordingWindow window;
  Kivelo7z sink(&window, u"component");
  EXPECT_FALSE(ExtractPackage(sink, Win(scratch + "/absent.7z"), Win(scratch + "/dest"), 0, true));
  // Not even the closing message is sent, as with an archive that exists but cannot be opened.
  EXPECT_TRUE(window.Take().empty());
  EXPECT_FALSE(fs::exists(scratch + "/dest"));
}

TEST(ExtractTest, RemoveAfterDeletesTheArchiveAfterSuccess) {
  std::string scratch = test::MakeScratchDir("remove");
  std::string archive = scratch + "/package.7z";
  fs::copy_file(FixturePath("bcj2.7z"), archive);
  Kivelo7z sink;
  ASSERT_TRUE(ExtractPackage(sink, Win(archive), Win(scratch + "/dest"), 0, true));
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_EQ(Snapshot(scratch + "/dest", false), Snapshot(FixturePath("tree"), false));
}

// The files in the temporary directory: the process's own run folder, where they go, stays
// while the process runs.
std::set<std::string> TempEntries() {
  std::set<std::string> names;
  std::optional<std::string> temp = platform::ToHostPath(platform::TempDirectory());
  for (const auto& e : fs::recursive_directory_iterator(*temp)) {
    if (!e.is_directory()) names.insert(Utf8(e.path()));
  }
  return names;
}

TEST(ExtractTest, FromMemoryReturnsTheRealResultAndLeavesNoTemporaryFile) {
  std::string data = ReadFile(FixturePath("lzma2.7z"));
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  // Taken before the first extraction and compared after each step. Other programs adding or
  // removing files in the same directory meanwhile would upset the comparison.
  const std::set<std::string> temp_before = TempEntries();
  std::string scratch = test::MakeScratchDir("memory");
  Kivelo7z silent;

  ASSERT_TRUE(ExtractPackageFromMemory(silent, bytes, static_cast<uint32_t>(data.size()),
                                       Win(scratch + "/dest")));
  EXPECT_EQ(Snapshot(scratch + "/dest", true), Snapshot(FixturePath("tree"), true));
  EXPECT_EQ(TempEntries(), temp_before);

  // Half an archive fails, and leaves nothing behind either.
  EXPECT_FALSE(ExtractPackageFromMemory(silent, bytes, static_cast<uint32_t>(data.size() / 2),
                                        Win(scratch + "/half")));
  EXPECT_EQ(TempEntries(), temp_before);
  EXPECT_FALSE(fs::exists(scratch + "/half/text.txt"));

  EXPECT_FALSE(ExtractPackageFromMemory(silent, bytes, 0, Win(scratch + "/none")));
  // The length is not zero, so this call tests the null pointer apart from the empty input above.
  EXPECT_FALSE(ExtractPackageFromMemory(silent, nullptr, 10, Win(scratch + "/none")));
  EXPECT_EQ(TempEntries(), temp_before);
}

}  // namespace
}  // namespace kivelo
