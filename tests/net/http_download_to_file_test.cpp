#include "net/http_download_to_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "tests/net/net_fixture.h"
#include "tests/support/test_machine.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

namespace fs = std::filesystem;

struct ProgressCall {
  int32_t percent;
  int64_t done;
  int64_t total;
  int32_t reserved;
  std::u16string tag;
};

class RecordingSink : public IHttpDownloadToFileCalback {
 public:
  void OnDownloadProgress(int32_t percent, int64_t done, int64_t total, int32_t reserved,
                          const std::u16string& tag) override {
    calls.push_back({percent, done, total, reserved, tag});
  }
  std::vector<ProgressCall> calls;
};

class HttpDownloadToFileTest : public NetTest {
 protected:
  std::string TargetHost() const { return download_host_dir_ + "/pkg.bin"; }
  std::string PartialHost() const { return TargetHost() + ".temp"; }

  DownloadResult Download(const std::u16string& url, RecordingSink* sink = nullptr) {
    HttpDownloadToFile download(sink, url, download_dir_ + u"\\pkg.bin", u"pkg");
    return download.Perform();
  }

  std::vector<std::string> RangesAsked() {
    std::vector<std::string> ranges;
    for (const ServedRequest& request : server_->Requests()) ranges.push_back(request.range);
    return ranges;
  }

  // A fresh start: no fault rule, no target, and a partial file of `partial_bytes` (-1: none;
  // more than the package: junk appended to it).
  bool StartFrom(int64_t partial_bytes) {
    fs::remove(TargetHost());
    fs::remove(PartialHost());
    if (partial_bytes >= 0) {
      ByteBuffer partial = Prefix(size_t(std::min<int64_t>(partial_bytes, kPackageSize)));
      partial.resize(static_cast<size_t>(partial_bytes), 0x5a);
      WriteHostFile(PartialHost(), partial);
    }
    return server_->Reset();
  }

  ByteBuffer Prefix(size_t length) const {
    return ByteBuffer(package_.begin(), package_.begin() + static_cast<ptrdiff_t>(length));
  }
};

// What is on disk before the download, what the server does, and what must come of it.
struct TargetCase {
  const char* name;
  const char* path;       // path and query on the dev server
  int64_t partial_bytes;  // -1: no partial file; more than the package: junk appended
  const char* fault;      // standing fault rule for /pkg.bin, or ""
  bool existing_target;   // an older file is in the way of the rename
  std::vector<std::string> ranges_asked;
  int64_t continues_from;  // progress starts at least here
  bool expect_progress;
};

std::string RangeFrom(int64_t first) { return "bytes=" + std::to_string(first) + "-"; }

const std::vector<TargetCase>& TargetCases() {
  static const std::vector<TargetCase> cases = {
      {"fresh", "/pkg.bin", -1, "", false, {""}, 0, true},
      {"replaces-existing-target", "/pkg.bin", -1, "", true, {""}, 0, true},
      {"resumes-partial", "/pkg.bin", 1000003, "", false, {RangeFrom(1000003)}, 1000003, true},
      {"redirected",
       "/elsewhere?redirect=%2Fpkg.bin",
       1000003,
       "",
       false,
       {RangeFrom(1000003), RangeFrom(1000003)},
       1000003,
       true},
      {"no-length", "/pkg.bin?no_length=1", -1, "", false, {""}, 0, false},
      // The server answers 200 with the whole file: start again rather than fail for ever.
      {"range-ignored-restarts",
       "/pkg.bin",
       1000003,
       "ignore_range=1",
       false,
       {RangeFrom(1000003), ""},
       0,
       true},
      // 206 for another range than the one asked: start again rather than misplace bytes.
      {"wrong-range-restarts",
       "/pkg.bin",
       1000003,
       "shift_range=3",
       false,
       {RangeFrom(1000003), ""},
       0,
       true},
      // 416 whose length equals the partial file: it is already whole.
      {"complete-partial-416",
       "/pkg.bin",
       kPackageSize,
       "",
       false,
       {RangeFrom(kPackageSize)},
       kPackageSize,
       false},
      // 416 because the partial file is longer than the resource: it cannot be a prefix.
      {"oversize-partial-restarts",
       "/pkg.bin",
       kPackageSize + 10,
       "",
       false,
       {RangeFrom(kPackageSize + 10), ""},
       0,
       true},
  };
  return cases;
}

TEST_F(HttpDownloadToFileTest, ProducesByteIdenticalTarget) {
  for (const TargetCase& test : TargetCases()) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(StartFrom(test.partial_bytes));
    if (test.existing_target) WriteHostFile(TargetHost(), ByteBuffer(10, 1));
    if (*test.fault != '\0') {
      ASSERT_TRUE(server_->SetFault("/pkg.bin", test.fault));
    }

    RecordingSink sink;
    EXPECT_EQ(Download(server_->WideUrl(test.path), &sink), DownloadResult::kDone);

    EXPECT_TRUE(ReadHostFile(TargetHost()) == package_) << "target differs from the package";
    EXPECT_FALSE(fs::exists(PartialHost()));
    EXPECT_EQ(RangesAsked(), test.ranges_asked);
    EXPECT_EQ(!sink.calls.empty(), test.expect_progress);
    for (const ProgressCall& call : sink.calls) {
      // Totals always describe the whole package, including a resumed partial file, and never
      // the length of a redirect or of a refused answer; a resume never counts from 0 (on
      // loopback the rest may well arrive before the first notification).
      ASSERT_EQ(call.total, kPackageSize);
      ASSERT_GE(call.done, test.continues_from);
      ASSERT_EQ(call.percent, static_cast<int32_t>(static_cast<double>(call.done) /
                                                   static_cast<double>(call.total) * 100.0));
      ASSERT_EQ(call.reserved, 0);
      ASSERT_EQ(call.tag, u"pkg");
    }
    if (!sink.calls.empty()) {
      EXPECT_EQ(sink.calls.back().done, kPackageSize);
      EXPECT_EQ(sink.calls.back().percent, 100);
    }
  }
}

// Failures: the target never appears and nothing of an answer reaches the partial file.
TEST_F(HttpDownloadToFileTest, FailsWithoutTouchingTheTarget) {
  const std::string package_host = repo_dir_ + "/pkg.bin";
  const std::string port = std::to_string(server_->port());
  const struct {
    const char* name;
    std::string url;
  } cases[] = {
      {"not-found", server_->Url("/missing.bin")},
      {"server-error", server_->Url("/pkg.bin?status=500")},
      {"redirect-to-not-found", server_->Url("/pkg.bin?redirect=%2Fmissing.bin")},
      {"closed-port", refusing_port_.Url("/pkg.bin")},
      {"unresolvable-host", "http://kivelo-test.invalid/pkg.bin"},
      {"file-scheme", "file://" + package_host},
      {"ftp-scheme", "ftp://127.0.0.1:" + port + "/pkg.bin"},
      {"redirect-to-file-scheme",
       server_->Url("/pkg.bin?redirect=" + test::QueryEscape("file://" + package_host))},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove(PartialHost());
    RecordingSink sink;
    EXPECT_EQ(Download(Utf8ToWide(test.url), &sink), DownloadResult::kFailed);
    EXPECT_FALSE(fs::exists(TargetHost()));
    EXPECT_EQ(fs::exists(PartialHost()) ? fs::file_size(PartialHost()) : 0u, 0u);
    EXPECT_TRUE(sink.calls.empty());
  }
}

TEST_F(HttpDownloadToFileTest, DroppedConnectionResumesToIdenticalFile) {
  constexpr int64_t kCut = 1234567;
  ASSERT_TRUE(server_->SetFault("/pkg.bin", "drop=" + std::to_string(kCut), 1));

  EXPECT_EQ(Download(server_->WideUrl("/pkg.bin")), DownloadResult::kFailed);
  EXPECT_FALSE(fs::exists(TargetHost()));
  // Every byte received is on disk, and only those.
  EXPECT_TRUE(ReadHostFile(PartialHost()) == Prefix(kCut));

  RecordingSink sink;
  EXPECT_EQ(Download(server_->WideUrl("/pkg.bin"), &sink), DownloadResult::kDone);
  EXPECT_TRUE(ReadHostFile(TargetHost()) == package_);
  EXPECT_EQ(RangesAsked(), (std::vector<std::string>{"", RangeFrom(kCut)}));
  ASSERT_FALSE(sink.calls.empty());
  EXPECT_GE(sink.calls.front().done, kCut);
  EXPECT_EQ(sink.calls.front().total, kPackageSize);
}

TEST_F(HttpDownloadToFileTest, StalledTransferFailsInBoundedTime) {
  // Few enough bytes that libcurl's speed average falls below the limit at once.
  constexpr int64_t kSent = 1000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Download(server_->WideUrl("/pkg.bin?stall=" + std::to_string(kSent))),
            DownloadResult::kFailed);
  // The low-speed limit is 1 second here; the stall would last 30.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(ReadHostFile(PartialHost()) == Prefix(kSent));
}

// The end of the process cuts a transfer short, stalled or not, instead of waiting for it.
TEST_F(HttpDownloadToFileTest, ACancelledTransferEndsSoonAndKeepsItsPartialFile) {
  constexpr int64_t kSent = 100000;
  // Cancels once everything the server sends before its stall has arrived: from then on only
  // the cancellation can end the transfer.
  struct CancellingSink : RecordingSink {
    void OnDownloadProgress(int32_t percent, int64_t done, int64_t total, int32_t reserved,
                            const std::u16string& tag) override {
      RecordingSink::OnDownloadProgress(percent, done, total, reserved, tag);
      if (done >= kSent) cancelled = true;
    }
    bool DownloadCancelled() const override { return cancelled; }
    bool cancelled = false;  // asked and set on the downloading thread
  } sink;
  // Long enough stall limits that only the cancellation can end this transfer in time.
  TransferSettings settings;
  settings.low_speed_limit_bytes = 1;
  settings.low_speed_time_seconds = 60;
  settings.verbose = false;
  SetTransferSettings(settings);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Download(server_->WideUrl("/pkg.bin?stall=" + std::to_string(kSent)), &sink),
            DownloadResult::kFailed);
  EXPECT_TRUE(sink.cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(TargetHost()));
  EXPECT_TRUE(ReadHostFile(PartialHost()) == Prefix(kSent));
}

// A body that goes on past the file's length (the endless fault: the package again and again,
// here for 64 MiB) stops where the smallest length known of the file ends, and the partial file
// ends there too, so a resume never continues from bytes that are not the file's.
TEST_F(HttpDownloadToFileTest, NeverWritesPastTheFilesLength) {
  constexpr int64_t kCeiling = 1024 * 1024;
  const struct {
    const char* name;
    const char* path;
    int64_t partial_bytes;  // -1: none; more than the package: junk appended
    int64_t expected_size;  // the size query's answer; 0: unknown
    int64_t ceiling;        // the settings' max_file_bytes; 0: the default
    DownloadResult result;
    int64_t kept;  // the package's first bytes in the partial file (or the target) afterwards
    std::vector<std::string> ranges_asked;
  } cases[] = {
      {"endless body, size known",
       "/pkg.bin?endless=67108864",
       -1,
       kPackageSize,
       0,
       DownloadResult::kFailed,
       kPackageSize,
       {""}},
      {"endless resumed range, size known",
       "/pkg.bin?endless=67108864",
       1000003,
       kPackageSize,
       0,
       DownloadResult::kFailed,
       kPackageSize,
       {RangeFrom(1000003)}},
      {"endless body, nothing known: the ceiling",
       "/pkg.bin?endless=67108864",
       -1,
       0,
       kCeiling,
       DownloadResult::kFailed,
       kCeiling,
       {""}},
      {"announced more than the size query",
       "/pkg.bin",
       -1,
       kPackageSize - 1,
       0,
       DownloadResult::kFailed,
       0,
       {""}},
      {"announced more than the ceiling",
       "/pkg.bin",
       1000003,
       0,
       kCeiling,
       DownloadResult::kFailed,
       1000003,
       {RangeFrom(1000003)}},
      {"exactly at every cap",
       "/pkg.bin",
       -1,
       kPackageSize,
       kPackageSize,
       DownloadResult::kDone,
       kPackageSize,
       {""}},
      {"partial longer than the size query starts again",
       "/pkg.bin",
       kPackageSize + 10,
       kPackageSize,
       0,
       DownloadResult::kDone,
       kPackageSize,
       {""}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(StartFrom(test.partial_bytes));
    TransferSettings settings = GetTransferSettings();
    const TransferSettings before = settings;
    if (test.ceiling > 0) settings.max_file_bytes = test.ceiling;
    SetTransferSettings(settings);

    HttpDownloadToFile download(nullptr, server_->WideUrl(test.path), download_dir_ + u"\\pkg.bin",
                                u"pkg");
    download.SetExpectedSize(test.expected_size);
    EXPECT_EQ(download.Perform(), test.result);
    SetTransferSettings(before);

    const bool done = test.result == DownloadResult::kDone;
    EXPECT_EQ(fs::exists(TargetHost()), done);
    const ByteBuffer kept = ReadHostFile(done ? TargetHost() : PartialHost());
    EXPECT_TRUE(kept == Prefix(size_t(test.kept))) << "the file holds " << kept.size() << " bytes";
    EXPECT_EQ(RangesAsked(), test.ranges_asked);
  }
}

TEST_F(HttpDownloadToFileTest, FailedRenameFailsAndKeepsTheData) {
  fs::create_directories(TargetHost() + "/in-the-way");
  EXPECT_EQ(Download(server_->WideUrl("/pkg.bin")), DownloadResult::kFailed);
  EXPECT_TRUE(ReadHostFile(PartialHost()) == package_);

  // Once the obstacle is gone the complete partial file is used without fetching it again.
  fs::remove_all(TargetHost());
  ASSERT_TRUE(server_->Reset());
  EXPECT_EQ(Download(server_->WideUrl("/pkg.bin")), DownloadResult::kDone);
  EXPECT_TRUE(ReadHostFile(TargetHost()) == package_);
  EXPECT_EQ(RangesAsked(), std::vector<std::string>{RangeFrom(kPackageSize)});
}

// Whoever can write to the download folder may plant a link at the partial file's name: it is
// replaced by a file of the download's own, and what it points to is neither written, created
// nor taken as the start of the package.
TEST_F(HttpDownloadToFileTest, ALinkPlantedAtThePartialFileIsNeverFollowed) {
  const std::string outside = MakeScratchDir("outside");
  const struct {
    const char* name;
    std::string points_to;
    bool exists;
  } cases[] = {
      {"link to a file", outside + "/secret", true},
      {"dangling link", outside + "/created", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_->Reset());
    fs::remove(TargetHost());
    if (c.exists) WriteHostFile(c.points_to, Prefix(1000));  // would pass for a resumable start
    if (!PlantSymlink(c.points_to, PartialHost()))
      GTEST_SKIP() << "this system makes no symbolic link that can be followed";

    EXPECT_EQ(Download(server_->WideUrl("/pkg.bin")), DownloadResult::kDone);
    EXPECT_TRUE(ReadHostFile(TargetHost()) == package_);
    EXPECT_EQ(RangesAsked(), std::vector<std::string>{""});
    EXPECT_FALSE(fs::is_symlink(TargetHost()));
    EXPECT_EQ(fs::exists(c.points_to), c.exists);
    if (c.exists) {
      EXPECT_TRUE(ReadHostFile(c.points_to) == Prefix(1000)) << "written through the link";
    }
  }
}

TEST_F(HttpDownloadToFileTest, CreatesMissingDirectories) {
  HttpDownloadToFile download(nullptr, server_->WideUrl("/pkg.bin"),
                              download_dir_ + u"\\a\\b\\pkg.bin", u"");
  EXPECT_EQ(download.Perform(), DownloadResult::kDone);
  EXPECT_TRUE(ReadHostFile(download_host_dir_ + "/a/b/pkg.bin") == package_);
}

}  // namespace
}  // namespace kivelo::test
