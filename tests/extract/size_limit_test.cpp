// What an archive may write: the sizes its headers state, what it really decodes to, and
// what is left when it is stopped.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "extract/archive_extractor.h"
#include "platform/drives.h"
#include "tests/extract/extract_fixture.h"
#include "tests/extract/zero_archive.h"
#include "tests/support/test_prefix.h"

namespace kivelo {

void PrintTo(ExtractStatus status, std::ostream* os) { *os << "status " << int(status); }

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMiB = int64_t(1) << 20;
constexpr int64_t kSlack = 32 * kMiB;

// Drive D: bound to a fresh folder for one case, with an optional free-space cap.
class ScopedDriveD {
 public:
  explicit ScopedDriveD(std::optional<int64_t> free_cap) : root_(test::MakeScratchDir("drive_d")) {
    EXPECT_TRUE(platform::MapDrive(u'D', root_, platform::DriveType::kFixed, free_cap));
  }
  ~ScopedDriveD() { platform::UnmapDrive(u'D'); }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

std::string WriteArchive(const std::string& name, test::ZeroFormat format,
                         const std::vector<test::ZeroItem>& items) {
  std::string data = test::MakeZeroArchive(format, items);
  EXPECT_FALSE(data.empty()) << "libarchive cannot write " << name;
  std::string path = test::MakeScratchDir("archives") + "/" + name;
  std::ofstream(path, std::ios::binary) << data;
  return path;
}

ExtractStatus Extract(const std::string& archive, std::u16string_view dest, int64_t declared,
                      ExtractCallback* callback = nullptr) {
  ArchiveExtractor extractor(Win(archive));
  extractor.SetDeclaredSize(declared);
  return extractor.Extract(dest, callback);
}

// One extraction into drive D: with a declared size and a cap on the drive's free space.
struct LimitCase {
  const char* name;
  int64_t declared;
  std::optional<int64_t> free_cap;
  bool extracts;
};

// 40 MiB in all as the headers state it: the limit of a declared 4 MiB exactly.
constexpr int64_t kTotal = 40 * kMiB;
constexpr int64_t kFirst = 4096;

TEST(SizeLimitTest, TheStatedTotalIsComparedWithTheDeclaredSizeAndTheFreeSpaceFirst) {
  const std::string archive =
      WriteArchive("stated", test::ZeroFormat::kStatedSizes,
                   {{"first.bin", kFirst}, {"sub/big.bin", kTotal - kFirst}});
  const LimitCase cases[] = {
      {"none declared", 0, std::nullopt, true},
      {"under", 100 * kMiB, std::nullopt, true},
      {"at the limit", (kTotal - kSlack) / 2, std::nullopt, true},
      {"one byte over", (kTotal - kSlack) / 2 - 1, std::nullopt, false},
      {"a 1 MB package", 1'000'000, std::nullopt, false},
      {"free space exactly", 0, kTotal, true},
      {"free space too small", 0, kTotal - 1, false},
      {"free space under a large declared size", 100 * kMiB, 16 * kMiB, false},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedDriveD drive(c.free_cap);
    const fs::path dest = fs::path(drive.root()) / "dest";
    ExtractStatus status = Extract(archive, u"D:\\dest", c.declared);
    if (c.extracts) {
      EXPECT_EQ(status, ExtractStatus::kOk);
      EXPECT_EQ(fs::file_size(dest / "sub/big.bin"), uintmax_t(kTotal - kFirst));
    } else {
      EXPECT_EQ(status, ExtractStatus::kTooLarge);
      // Refused before anything was written: not even the destination was made.
      EXPECT_FALSE(fs::exists(dest));
    }
  }
}

// A bare lzma stream states no size: the running total is held to the same limit.
TEST(SizeLimitTest, AnItemWithoutAStatedSizeStopsAtTheLimitAndWhatItMadeIsRemoved) {
  const std::string archive =
      WriteArchive("package.lzma", test::ZeroFormat::kBareLzma, {{"package", kTotal}});
  const LimitCase cases[] = {
      {"none declared", 0, std::nullopt, true},
      {"declared within the limit", 20 * kMiB, std::nullopt, true},
      {"a 1 MB package", 1'000'000, std::nullopt, false},
      {"free space too small", 0, 16 * kMiB, false},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedDriveD drive(c.free_cap);
    ExtractStatus status = Extract(archive, u"D:\\out\\dest", c.declared);
    if (c.extracts) {
      EXPECT_EQ(status, ExtractStatus::kOk);
      EXPECT_EQ(fs::file_size(drive.root() + "/out/dest/package"), uintmax_t(kTotal));
    } else {
      EXPECT_EQ(status, ExtractStatus::kTooLarge);
      // The folders the extraction made, the destination's missing parents with it, go too.
      EXPECT_TRUE(fs::is_empty(drive.root()));
    }
  }
}

// Keeps the most bytes reported written.
class ProducedWatch : public ExtractCallback {
 public:
  void OnRatio(uint64_t /*consumed*/, uint64_t produced) override {
    most_ = std::max(most_, produced);
  }
  uint64_t most() const { return most_; }

 private:
  uint64_t most_ = 0;
};

// lying-size.zip: replaced.txt, new/first.txt, then big.bin, 8 MiB of zeros stated as 1000
// bytes. Stopped at its first block past the stated size, not after the 8 MiB; what was there
// before stays, what this extraction created goes.
TEST(SizeLimitTest, AnItemDecodingPastItsStatedSizeStopsThereAndOnlyWhatItCreatedGoes) {
  const fs::path dest = fs::path(test::MakeScratchDir("lying")) / "dest";
  fs::create_directories(dest / "user");
  std::ofstream(dest / "keep.txt") << "mine";
  std::ofstream(dest / "user/notes.txt") << "notes";
  std::ofstream(dest / "replaced.txt") << "old";

  ProducedWatch watch;
  EXPECT_EQ(Extract(FixturePath("lying-size.zip"), Win(dest.string()), 0, &watch),
            ExtractStatus::kTooLarge);
  EXPECT_LT(watch.most(), uint64_t(kMiB)) << "written past the stated size";

  EXPECT_EQ(ReadFile(dest / "keep.txt"), "mine");
  EXPECT_EQ(ReadFile(dest / "user/notes.txt"), "notes");
  // Replacing it was an item's whole write; the old content is not kept anywhere to restore.
  EXPECT_EQ(ReadFile(dest / "replaced.txt"), "new\n");
  EXPECT_FALSE(fs::exists(dest / "new"));
  EXPECT_FALSE(fs::exists(dest / "big.bin"));
  size_t entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(dest)) {
    EXPECT_EQ(Utf8(e.path().filename()).find(".kivelo-part"), std::string::npos);
    ++entries;
  }
  EXPECT_EQ(entries, 4u);  // keep.txt, user, user/notes.txt, replaced.txt
}

}  // namespace
}  // namespace kivelo
