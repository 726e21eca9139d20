// Faults injected into real unattended installations against the dev server: the installer
// killed at points of its work, two installers at once, a directory it cannot write, a disk
// that fills up, a registry hive it cannot read. Each row runs in a process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/drives.h"
#include "platform/instance_guard.h"
#include "platform/known_folders.h"
#include "platform/prefix.h"
#include "system/product_registration.h"
#include "tests/support/demo_server.h"
#include "tests/support/file_events.h"
#include "tests/support/shell_command.h"
#include "tests/support/signed_manifest.h"
#include "tests/support/test_prefix.h"
#include "util/file_util.h"
#include "util/reg_util.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::u16string kInstallDir = u"C:\\Kivelo";
const std::u16string kOldThemes = u"C:\\OldThemes";
const std::u16string kNewThemes = u"C:\\NewThemes";
constexpr int kThemes = 200;

std::string Host(const std::u16string& windows_path) {
  return platform::ToHostPath(windows_path).value_or("");
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

std::map<std::string, std::string> Hives() {
  std::map<std::string, std::string> hives;
  for (const auto& e : fs::directory_iterator(platform::PrefixPath("registry"))) {
    hives[e.path().filename()] = ReadText(e.path());
  }
  return hives;
}

bool AnyFileUnder(const std::string& dir, const std::string& name_prefix = "") {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().filename().string().starts_with(name_prefix)) {
      return true;
    }
  }
  return false;
}

// An installer running in the background, its output in a file.
class Running {
 public:
  explicit Running(const std::string& args) : out_(MakeScratchDir("run") + "/out") {
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      execl("/bin/sh", "sh", "-c", ("exec " + std::string(KIVELO_INSTALLER) + " " + args).c_str(),
            nullptr);
      _exit(127);
    }
  }
  ~Running() {
    if (pid_ > 0) Kill();
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }
  int Wait() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) Reaped(status);
    return exit_code_;
  }
  bool Ended() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) Reaped(status);
    return pid_ <= 0;
  }
  // Its exit code once it has ended; -1 when a signal ended it.
  int exit_code() const { return exit_code_; }
  std::string Output() const { return ReadText(out_); }
  pid_t pid() const { return pid_; }

 private:
  void Reaped(int status) {
    pid_ = -1;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out_;
  pid_t pid_ = -1;
  int exit_code_ = -1;
};

std::vector<std::string> LeftInTemp() { return EntriesBelow(Host(platform::TempDirectory())); }

// The new files of hive writers that were ended before renaming them over their hive.
std::vector<std::string> HiveWriterFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(platform::PrefixPath("registry"))) {
    if (e.path().filename().string().starts_with(".kivelo-new-")) files.push_back(e.path());
  }
  return files;
}

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo_.Start(KIVELO_REPO_BUILDER));
    server_ = &demo_.server();
    // What belongs to the user and must come through every fault unchanged.
    auto user_key = OpenRegKey(RegRoot::kCurrentUser, u"SOFTWARE\\UserApp", true);
    ASSERT_TRUE(user_key && WriteRegString(*user_key, u"keep", u"mine"));
    auto machine_key = OpenRegKey(RegRoot::kLocalMachine, u"SOFTWARE\\UserApp", true);
    ASSERT_TRUE(machine_key && WriteRegString(*machine_key, u"keep", u"machine"));
    ASSERT_TRUE(CreateDirectoryTree(kInstallDir));
    ASSERT_TRUE(WriteWholeFile(kInstallDir + u"\\notes.txt", std::string("the user's notes")));
  }

  ShellRun Installer(const std::string& args) {
    return Shell(std::string(KIVELO_INSTALLER) + " " + args);
  }

  // An earlier installation whose resource directory holds the user's themes.
  void InstallEarlierWithThemes() {
    ShellRun run = Installer(Args(kOldThemes));
    ASSERT_EQ(run.status, 0) << run.out;
    for (int i = 0; i < kThemes; ++i) {
      const std::u16string theme = kOldThemes + u"\\Theme" + Utf8ToWide(std::to_string(i));
      ASSERT_TRUE(CreateDirectoryTree(theme));
      ASSERT_TRUE(WriteWholeFile(theme + u"\\theme.kive", "theme " + std::to_string(i)));
    }
  }

  static std::string Args(const std::u16string& themes) {
    return "--silent --components=WallPaper,GameCenter --install-dir='" + WideToUtf8(kInstallDir) +
           "' --resource-dir='" + WideToUtf8(themes) + "'";
  }

  // Nothing of the user's lost or changed; the product installed and readable.
  void ExpectWholeInstallation(bool with_themes) {
    EXPECT_EQ(ReadRegStringAt(RegRoot::kCurrentUser, u"SOFTWARE\\UserApp", u"keep"), u"mine");
    EXPECT_EQ(ReadRegStringAt(RegRoot::kLocalMachine, u"SOFTWARE\\UserApp", u"keep"), u"machine");
    EXPECT_EQ(ReadText(Host(kInstallDir + u"\\notes.txt")), "the user's notes");
    EXPECT_EQ(ReadInstalledProduct().installDir, kInstallDir);
    EXPECT_TRUE(FileExists(kInstallDir + u"\\Starter.exe"));
    EXPECT_TRUE(FileExists(kInstallDir + u"\\GameCenter\\GameCenter.exe"));
    EXPECT_FALSE(AnyFileUnder(Host(kInstallDir), ".kivelo-part-")) << "temporary files left";
    if (!with_themes) return;
    for (int i = 0; i < kThemes; ++i) {
      const std::string name = "Theme" + std::to_string(i);
      EXPECT_EQ(ReadText(Host(kNewThemes) + "/" + name + "/theme.kive"),
                "theme " + std::to_string(i))
          << name;
    }
  }

  DemoServer demo_;
  DevServer* server_ = nullptr;
};

// kill -9 at a point of the installation, chosen by what has appeared on disk; then a second
// run over what is left.
struct KillPoint {
  const char* name;
  bool earlier_installation;  // the run moves themes from an earlier resource directory
  const char* stall;          // a download the dev server holds up after 2000 bytes, if any
  // True once the installer has reached the point; `hives` as they were before the run.
  bool (*reached)(const std::map<std::string, std::string>& hives);
};

// The download of the package whose temporary name starts with `name_prefix` has begun: its
// partial file (or the package file itself) has appeared with data or as a ".temp" partial, in
// the installer's run folder.
bool DownloadStarted(const std::string& name_prefix) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(Host(platform::TempDirectory()), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename();
    if (name.starts_with(name_prefix) && (name.ends_with(".temp") || it->file_size(ec) > 0)) {
      return true;
    }
  }
  return false;
}

bool ProductFileWritten() {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(Host(kInstallDir), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().filename() != "notes.txt") return true;
  }
  return false;
}

const KillPoint kKillPoints[] = {
    {"Download", false, "/install/packages/GameCenter-1.0.2.7z",
     [](const auto&) { return DownloadStarted("Gam"); }},
    {"Extraction", false, nullptr, [](const auto&) { return ProductFileWritten(); }},
    {"ThemeMigration", true, nullptr,
     [](const auto&) { return AnyFileUnder(Host(kNewThemes), "theme.kive"); }},
    {"Registration", false, nullptr, [](const auto& hives) { return Hives() != hives; }},
};

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

class KillTest : public FaultInjectionTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KillTest, ASecondRunCompletesAndKeepsTheUsersData) {
  const KillPoint& point = GetParam();
  if (point.earlier_installation) {
    ASSERT_NO_FATAL_FAILURE(InstallEarlierWithThemes());
  }
  if (point.stall) {
    ASSERT_TRUE(server_->SetFault(point.stall, "stall=2000&stall_ms=60000"));
  }
  const std::map<std::string, std::string> hives = Hives();
  {
    Running first(Args(kNewThemes));
    const bool reached =
        // The point is chosen by what the installer has done, not by time.
        WaitForFileChange(
            platform::PrefixDir(), [&] { return point.reached(hives); }, std::chrono::seconds(60),
            first.pid());
    ASSERT_TRUE(reached && !first.Ended()) << "the installer ended before the point:\n"
                                           << first.Output();
    first.Kill();
  }
  // A hive's writer killed between its new file and the rename (too short a moment to hit by
  // a kill) leaves its new file beside the hive.
  std::ofstream(platform::PrefixPath("registry/.kivelo-new-00ff00ff00ff00ff")) << "[HKEY_";
  ASSERT_TRUE(server_->Reset());
  ShellRun second = Installer(Args(kNewThemes));
  ASSERT_EQ(second.status, 0) << second.out;
  ExpectWholeInstallation(point.earlier_installation);
  // Nothing of either run is left behind.
  EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
  EXPECT_EQ(HiveWriterFiles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Points, KillTest, ::testing::ValuesIn(kKillPoints),
                         [](const auto& info) { return std::string(info.param.name); });

// Asked to end by a signal in the middle of a download that the server holds up: the
// installer ends as the window's close does, with its own code, well before the stall ends.
class EndRequestTest : public FaultInjectionTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndRequestTest, EndsWithItsCodeAndLeavesNothing) {
  ASSERT_TRUE(
      server_->SetFault("/install/packages/GameCenter-1.0.2.7z", "stall=2000&stall_ms=60000"));
  Running run(Args(kNewThemes));
  ASSERT_TRUE(WaitForFileChange(
                  platform::PrefixDir(), [] { return DownloadStarted("Gam"); },
                  std::chrono::seconds(60), run.pid()) &&
              !run.Ended())
      << run.Output();
  ASSERT_EQ(kill(run.pid(), GetParam()), 0);
  ASSERT_TRUE(WaitForFileChange(
      platform::PrefixDir(), [&] { return run.Ended(); }, std::chrono::seconds(20), run.pid()))
      << "still running 20 s after the signal:\n"
      << run.Output();
  EXPECT_EQ(run.exit_code(), 12) << run.Output();
  EXPECT_NE(run.Output().find("asked to end"), std::string::npos) << run.Output();
  EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
  bool running = false;
  EXPECT_TRUE(platform::AcquireInstanceGuard("kiveloinstaller2.0", &running))
      << "the single-instance guard is still held";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndRequestTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST_F(FaultInjectionTest, TwoInstallersAtOnceNeverCorruptTheInstallation) {
  Running a(Args(kNewThemes));
  Running b(Args(kNewThemes));
  const int status_a = a.Wait();
  const int status_b = b.Wait();
  // One refuses (another installer runs) or waits its turn; at least one installs.
  for (auto [status, out] : {std::pair{status_a, a.Output()}, std::pair{status_b, b.Output()}}) {
    EXPECT_TRUE(status == 0 || status == 8) << status << "\n" << out;
    if (status == 8) {
      EXPECT_NE(out.find("安装程序已经启动"), std::string::npos) << out;
    }
  }
  EXPECT_TRUE(status_a == 0 || status_b == 0);
  ExpectWholeInstallation(false);
}

// Runs `script` in a mount namespace of its own (its mounts vanish with it); false when this
// machine does not allow one.
bool InPrivateMounts(const std::string& script, ShellRun* run) {
  if (Shell("unshare -m true").status != 0) return false;
  *run = Shell("unshare -m sh -c '" + script + "'");
  return true;
}

TEST_F(FaultInjectionTest, AReadOnlyInstallDirectoryFailsClearly) {
  const std::string dir = Host(u"C:\\ReadOnly");
  fs::create_directories(dir);
  ShellRun run;
  const std::string script = "mount -t tmpfs -o ro,size=1m tmpfs " + dir + " || exit 99; exec " +
                             KIVELO_INSTALLER + " --silent --install-dir=C:\\\\ReadOnly\\\\Kivelo";
  if (!InPrivateMounts(script, &run) || run.status == 99) {
    GTEST_SKIP() << "no private mount namespace or tmpfs here: " << run.out;
  }
  EXPECT_EQ(run.status, 3) << run.out;
  EXPECT_NE(run.out.find("所选路径没有写文件权限"), std::string::npos) << run.out;
  EXPECT_TRUE(ReadInstalledProduct().installDir.empty());
}

TEST_F(FaultInjectionTest, AFullDiskIsAClearFailureAndTheNextRunInstalls) {
  // The free= cap of the drive map: refused by the space check before anything is written.
  const std::string capped = MakeScratchDir("capped");
  ASSERT_TRUE(platform::MapDrive(u'D', capped, platform::DriveType::kFixed, 4096));
  ShellRun run = Installer("--silent --install-dir='D:\\Kivelo'");
  EXPECT_EQ(run.status, 3) << run.out;
  EXPECT_NE(run.out.find("空间不足"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_empty(capped));

  // A real small file system, and a manifest that understates the unpacked sizes so that the
  // space check passes: the disk fills up in the middle of the extraction. The next run, with
  // room made, installs, and no temporary file of the first is left.
  const std::string manifest_path = demo_.repo() + "/install/widgets_config.kive";
  Json::Value manifest;
  {
    std::ifstream in(manifest_path);
    ASSERT_TRUE(Json::Reader().parse(in, manifest));
  }
  for (auto& e : manifest) {
    for (const char* key : {"unzipSize", "browserUnzipSize", "launchUnzipSize"}) {
      if (e.isMember(key)) e[key] = 1;
    }
  }
  std::ofstream(manifest_path, std::ios::trunc) << Json::FastWriter().write(manifest);
  ASSERT_TRUE(SignManifest(manifest_path));
  const std::string disk = MakeScratchDir("disk");
  ASSERT_TRUE(platform::MapDrive(u'D', disk, platform::DriveType::kFixed));
  const std::string installer = std::string(KIVELO_INSTALLER) +
                                " --silent --components=GameCenter --install-dir=D:\\\\Kivelo";
  const std::string script = "mount -t tmpfs -o size=24k tmpfs " + disk + " || exit 99\n" +
                             installer + " > " + disk + "/../first.out 2>&1; echo first=$?\n" +
                             "mount -o remount,size=16m " + disk + "\n" + installer + " > " + disk +
                             "/../second.out 2>&1; echo second=$?\n" + "echo parts=$(find " + disk +
                             " -name \".kivelo-part-*\" | wc -l)\n" + "test -e " + disk +
                             "/Kivelo/GameCenter/GameCenter.exe && echo complete\n";
  if (!InPrivateMounts(script, &run) || run.status == 99) {
    GTEST_SKIP() << "no private mount namespace or tmpfs here: " << run.out;
  }
  const std::string first = ReadText(disk + "/../first.out");
  EXPECT_NE(run.out.find("first=7"), std::string::npos) << run.out << first;
  EXPECT_NE(first.find("解压文件出错"), std::string::npos) << first;
  EXPECT_NE(run.out.find("second=0"), std::string::npos)
      << run.out << ReadText(disk + "/../second.out");
  EXPECT_NE(run.out.find("parts=0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("complete"), std::string::npos) << run.out;
}

// A hive the installer cannot read is never overwritten, and the run says it failed.
class CorruptHiveTest : public FaultInjectionTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(CorruptHiveTest, IsNeverOverwrittenAndTheRunFails) {
  const std::string hive = platform::PrefixPath(std::string("registry/") + GetParam() + ".reg");
  const std::string garbage = std::string("REGEDIT4\n[HKEY_broken\n\x01\x02\xff\xfe") + "\"x\"=";
  { std::ofstream(hive, std::ios::binary | std::ios::trunc) << garbage; }
  ShellRun run = Installer("--silent --install-dir='C:\\Kivelo'");
  EXPECT_NE(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("安装完成"), std::string::npos) << run.out;
  EXPECT_EQ(ReadText(hive), garbage);
}

INSTANTIATE_TEST_SUITE_P(Hives, CorruptHiveTest,
                         ::testing::Values("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"));

}  // namespace
}  // namespace kivelo::test
