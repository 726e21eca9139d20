// The installer run as a user runs it: unattended, against the dev server.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/drives.h"
#include "platform/known_folders.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "system/product_registration.h"
#include "tests/support/demo_server.h"
#include "tests/support/shell_command.h"
#include "tests/support/signed_manifest.h"
#include "tests/support/test_prefix.h"
#include "util/file_util.h"
#include "util/reg_util.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

namespace fs = std::filesystem;

class UnattendedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo_.Start(KIVELO_REPO_BUILDER));
    repo_ = demo_.repo();
    server_ = &demo_.server();
  }

  ShellRun Installer(const std::string& args) {
    return Shell(std::string(KIVELO_INSTALLER) + " " + args);
  }

  DemoServer demo_;
  std::string repo_;
  DevServer* server_ = nullptr;
};

TEST_F(UnattendedTest, InstallsRegistersAndRunsTwiceCleanly) {
  ShellRun run = Installer("--silent --components=GameCenter,Rainmeter --install-dir='C:\\Kivelo'");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("[100%] finished"), std::string::npos) << run.out;
  EXPECT_TRUE(FileExists(u"C:\\Kivelo\\Starter.exe"));
  EXPECT_TRUE(FileExists(u"C:\\Kivelo\\GameCenter\\GameCenter.exe"));
  EXPECT_FALSE(FileExists(u"C:\\Kivelo\\Companion"));
  InstalledProductInfo info = ReadInstalledProduct();
  EXPECT_EQ(info.installDir, u"C:\\Kivelo");
  EXPECT_EQ(info.displayName, u"奇乐奇乐");
  EXPECT_EQ(ReadRegStringAt(RegRoot::kCurrentUser, kRunKey, u"kivelo"),
            u"\"C:\\Kivelo\\Starter.exe\"");

  // The server received the install reports (one per chosen module) and then the channel report.
  std::ifstream log(repo_ + "/reports.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << run.out;  // upgrade marker, GameCenter, Rainmeter, channel
  EXPECT_NE(lines[0].find("/collect/install"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("/collect/install"), std::string::npos) << lines[1];
  EXPECT_NE(lines[3].find("/channel/save"), std::string::npos) << lines[3];
  EXPECT_NE(lines[0].find("\"body\":{\"installType\":0,\"moduleId\":0}"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("\"body\":{\"installType\":0,\"moduleId\":4}"), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("\"body\":{\"installType\":0,\"moduleId\":5}"), std::string::npos)
      << lines[2];
  EXPECT_NE(lines[3].find("\"packName\":\"kivelo-installer\""), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("\"version\":\"2.1.0\""), std::string::npos) << lines[3];

  // The desktop shortcut is a real shell link to the launcher.
  ShellRun link =
      Shell("lnkinfo '" + platform::ToHostPath(DesktopDir() + u"\\kivelo.lnk").value() + "'");
  EXPECT_EQ(link.status, 0) << link.out;
  EXPECT_NE(link.out.find("C:\\Kivelo\\Starter.exe"), std::string::npos) << link.out;
  EXPECT_NE(link.out.find("Working directory\t\t: C:\\Kivelo\n"), std::string::npos) << link.out;

  // A second run over the first leaves one entry of each; without start-on-boot, no ShellRun value.
  run = Installer("--silent --json --no-start-on-boot --install-dir='C:\\Kivelo'");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("{\"event\":\"finished\""), std::string::npos) << run.out;
  EXPECT_EQ(ReadRegStringAt(RegRoot::kCurrentUser, kRunKey, u"kivelo"), u"");
  std::vector<std::u16string> subkeys;
  platform::RegEnumKey(RegRoot::kLocalMachine, kUninstallParentKey, &subkeys, nullptr);
  EXPECT_EQ(subkeys, std::vector<std::u16string>{u"kivelo"});
}

TEST_F(UnattendedTest, ListsTheCatalogue) {
  ShellRun run = Installer("--list");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("1\tMain\t2.1.0\t"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("selected,mandatory"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\tDock\t1.1.0\t"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("relation"), std::string::npos) << run.out;
}

TEST_F(UnattendedTest, RefusesBadInputBeforeWritingAnything) {
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"--silent --bogus", 2, "unknown option"},
      {"--silent --components=Nothing", 2, "unknown component \"Nothing\""},
      {"--silent --components=Main", 2, "unknown component \"Main\""},  // not offered
      {"--silent --install-dir='C:\\a|b'", 3, "路径包含非法字符！"},
      {"--silent --install-dir=\"$(printf 'C:\\\\a\\nb')\"", 3, "路径包含非法字符！"},
      {"--silent --install-dir=''", 3, "路径不能为空！"},
      {"--silent --install-dir='Q:\\x'", 3, "所选路径没有写文件权限！"},
  };
  for (const auto& c : cases) {
    ShellRun run = Installer(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
  }
  EXPECT_FALSE(ReadInstalledProduct().installDir.size());
  EXPECT_FALSE(FileExists(u"C:\\Kivelo"));
}

TEST_F(UnattendedTest, AFailedDownloadIsRetriedOrReported) {
  // Two answers fail: the size query while the list is built (an unknown size is accepted)
  // and the download itself.
  ASSERT_TRUE(server_->SetFault("/install/packages/Main-2.1.0.7z", "status=500", 2));
  ShellRun run = Installer("--silent --install-dir='C:\\K1'");
  EXPECT_EQ(run.status, 6) << run.out;
  EXPECT_NE(run.out.find("下载文件出错"), std::string::npos) << run.out;
  ASSERT_TRUE(server_->SetFault("/install/packages/Main-2.1.0.7z", "status=500", 2));
  run = Installer("--silent --retries=1 --install-dir='C:\\K2'");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("retry Main"), std::string::npos) << run.out;
}

TEST_F(UnattendedTest, AnInstallerCarryingItsPackageNeedsNoServer) {
  server_->Stop();
  ShellRun run = Shell(std::string(KIVELO_INSTALLER_EMBEDDED) +
                       " --silent --components=AndroidSimulator --install-dir='C:\\Kivelo'");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(FileExists(u"C:\\Kivelo\\Main\\KIVELO.exe"));
  EXPECT_TRUE(FileExists(u"C:\\Kivelo\\Starter.exe"));
  EXPECT_TRUE(FileExists(AppDataDir() + u"\\KiveloGame\\AndroidSimulator\\simulator.txt"));
  // The plain build holds the 1-byte placeholder and runs online: without a server it fails.
  run = Installer("--silent");
  EXPECT_EQ(run.status, 5) << run.out;
}

TEST_F(UnattendedTest, AnUnreachableServerIsAManifestFailure) {
  server_->Stop();
  ShellRun run = Installer("--silent");
  EXPECT_EQ(run.status, 5) << run.out;
  EXPECT_NE(run.out.find("无法连接到服务器"), std::string::npos) << run.out;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> TempEntries() {
  std::set<std::string> names;
  std::error_code ec;
  auto dir = platform::ToHostPath(platform::TempDirectory()).value_or("");
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A failed extraction is reported while the run still downloads; the retry waits for that run
// to end (its own later failure is covered by the same retry), and decides the outcome.
TEST_F(UnattendedTest, TheRetryWaitsForTheFailedRunToEnd) {
  // The browser's package stays damaged (same length) and the manifest, signed again, gives
  // the damaged bytes' digest: every run fetches it and fails to extract it.
  const std::string browser = repo_ + "/install/packages/KiveloBrowser-3.0.1.7z";
  std::string bytes = ReadBytes(browser);
  for (size_t i = bytes.size() / 4; i < bytes.size() * 3 / 4; ++i) bytes[i] ^= 0x5A;
  std::ofstream(browser, std::ios::binary | std::ios::trunc) << bytes;
  const std::string manifest_path = repo_ + "/install/widgets_config.kive";
  Json::Value manifest;
  ASSERT_TRUE(Json::Reader().parse(ReadBytes(manifest_path), manifest));
  for (auto& e : manifest) {
    if (e["appPath"].asString() != "KiveloBrowser") continue;
    e.removeMember("md5");
    e["sha256"] = Sha256Of(bytes);
  }
  std::ofstream(manifest_path, std::ios::binary | std::ios::trunc)
      << Json::FastWriter().write(manifest);
  ASSERT_TRUE(SignManifest(manifest_path));
  // Main's transfer is held up and then cut (the size query takes the first answer): the
  // first run fails a second time, later.
  ASSERT_TRUE(server_->SetFault("/install/packages/Main-2.1.0.7z", "stall=1000&stall_ms=1500", 2));

  ShellRun run = Shell("timeout 90 " + std::string(KIVELO_INSTALLER) +
                       " --silent --retries=1 --install-dir='C:\\Kivelo'");
  EXPECT_EQ(run.status, 7) << run.out;  // the retry's own extraction failure
  size_t first = run.out.find("retry KiveloBrowser");
  ASSERT_NE(first, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("retry", first + 1), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("解压文件出错"), std::string::npos) << run.out;
}

// Runs that used to wait a day for a placement that never comes, end "installed" without a
// registration, or leave their package files behind.
TEST_F(UnattendedTest, EveryRunEndsWithItsOwnCodeAndLeavesNoTemporaryFiles) {
  const std::string manifest_path = repo_ + "/install/widgets_config.kive";
  const std::string demo = ReadBytes(manifest_path);
  Json::Value elements;
  ASSERT_TRUE(Json::Reader().parse(demo, elements));
  auto only = [&](const std::string& app_path, bool twice) {
    Json::Value list(Json::arrayValue);
    for (const auto& e : elements) {
      if (e["appPath"].asString() != app_path) continue;
      list.append(e);
      if (twice) list.append(e);
    }
    return Json::FastWriter().write(list);
  };
  const std::string hive = platform::RegHiveFile(RegRoot::kCurrentUser);
  const std::string damaged = "not a hive\n[HKEY_CURRENT_USER\\unterminated\n";
  struct Case {
    std::string manifest;
    bool damage_hive;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"[]", false, 10, "nothing to install"},
      {"null", false, 10, "nothing to install"},
      {"[1, \"x\"]", false, 10, "nothing to install"},
      {only("Rainmeter", false), false, 10, "nothing to install"},  // optional, not chosen
      {only("Main", true), false, 0, "finished"},                   // a repeated key
      {demo, true, 11, "写入注册信息出错"},
  };
  const std::set<std::string> before = TempEntries();
  for (const auto& c : cases) {
    std::ofstream(manifest_path, std::ios::binary | std::ios::trunc) << c.manifest;
    ASSERT_TRUE(SignManifest(manifest_path));
    if (c.damage_hive) std::ofstream(hive, std::ios::binary | std::ios::trunc) << damaged;
    // A run that hangs fails the case instead of the whole test.
    ShellRun run = Shell("timeout 90 " + std::string(KIVELO_INSTALLER) +
                         " --silent --install-dir='C:\\Kivelo'");
    EXPECT_EQ(run.status, c.status) << c.manifest << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.manifest << "\n" << run.out;
    EXPECT_EQ(TempEntries(), before) << c.manifest << "\n" << run.out;
    if (c.damage_hive) {
      EXPECT_EQ(ReadBytes(hive), damaged) << "a damaged hive is not written";
    }
  }
}

}  // namespace
}  // namespace kivelo::test
