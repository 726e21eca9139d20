// The installer as an attacker on the network path (or any process of the user) would try it:
// a manifest or file that is not the publisher's is refused with a clear message and its own
// exit code, having fetched nothing beyond the manifest and its signature, installed nothing
// and started nothing. And the signatures are minisign's: each side verifies the other's.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/drives.h"
#include "system/product_registration.h"
#include "tests/support/demo_server.h"
#include "tests/support/nginx_server.h"
#include "tests/support/shell_command.h"
#include "tests/support/signed_manifest.h"
#include "tests/support/test_prefix.h"
#include "util/file_util.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string DevPublicKey() {
  const std::string secret = KIVELO_DEV_SECRET_KEY;
  return secret.substr(0, secret.rfind('/')) + "/kivelo-dev.pub";
}

bool HoldsAFile(const std::u16string& dir) {
  const std::string host = platform::ToHostPath(dir).value_or("");
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(host, ec); !ec && it != fs::end(it); ++it) {
    if (it->is_regular_file()) return true;
  }
  return false;
}

struct Attack {
  const char* name;
  // Changes the served repository (its install/ folder).
  std::function<void(const std::string& install)> tamper;
  int status;
  const char* says;
  // Only the manifest and its signature may be fetched.
  bool manifest_only = true;
  const char* components = "";
  // Modules before the swapped file in the run's order are placed as the run goes (the
  // browser first), as before any failed download.
  bool browser_placed_first = false;
};

TEST(SignedChannelTest, WhatIsNotThePublishersIsRefusedAndNothingRuns) {
  const std::string unknown_key = MakeScratchDir("other-key") + "/other.key";
  ASSERT_EQ(Shell("minisign -G -W -p '" + unknown_key + ".pub' -s '" + unknown_key + "'").status,
            0);
  const std::string manifest = "/widgets_config.kive";
  const Attack attacks[] = {
      {"a manifest byte changed",
       [&](const std::string& install) {
         std::string text = Read(install + manifest);
         text[text.find("GameCenter")] = 'g';
         Write(install + manifest, text);
       },
       13, "the signature does not match the manifest"},
      {"the signature missing",
       [&](const std::string& install) { fs::remove(install + manifest + ".sig"); }, 13,
       "no signature, and this build requires one"},
      {"a malformed signature",
       [&](const std::string& install) {
         Write(install + manifest + ".sig", "signed, honestly\n");
       },
       13, "malformed"},
      {"signed by an unknown key",
       [&](const std::string& install) {
         ASSERT_TRUE(SignManifest(install + manifest, 0, unknown_key));
       },
       13, "a key this build does not know"},
      {"an older signed manifest replayed",
       [&](const std::string& install) {
         // This machine has accepted the current one (the list only)...
         ASSERT_EQ(Shell(std::string(KIVELO_INSTALLER) + " --list").status, 0);
         // ...so one signed an hour before it is a replay.
         ASSERT_TRUE(SignManifest(install + manifest, int64_t(std::time(nullptr)) - 3600));
       },
       13, "a replay"},
      {"a signed record without its sha256",
       [&](const std::string& install) {
         ASSERT_TRUE(EditSignedManifest(install + manifest, [](Json::Value& m) {
           for (auto& e : m) {
             if (e["appPath"] == "GameCenter") e.removeMember("sha256");
           }
         }));
       },
       13, "has no sha256"},
      {"a package whose bytes differ from its sha256",
       [&](const std::string& install) {
         // The first package the run fetches, so that nothing is placed before it.
         std::string bytes = Read(install + "/packages/KiveloBrowser-3.0.1.7z");
         bytes[bytes.size() / 2] ^= 0x20;
         Write(install + "/packages/KiveloBrowser-3.0.1.7z", bytes);
       },
       6, "下载文件出错", false},
      {"a setup program swapped",
       [&](const std::string& install) {
         Write(install + "/packages/AndroidSimulator-5.0.setup",
               "#!/bin/sh\necho owned > \"$KIVELO_PREFIX/owned.txt\"\n");
       },
       6, "下载文件出错", false, "--components=AndroidSimulator", true},
      {"a secondary archive swapped",
       [&](const std::string& install) {
         fs::copy_file(install + "/resources/defaultskin.7z",
                       install + "/resources/mainresource.7z",
                       fs::copy_options::overwrite_existing);
       },
       6, "下载文件出错", false, "", true},
  };
  int n = 0;
  for (const auto& attack : attacks) {
    SCOPED_TRACE(attack.name);
    DemoServer demo;
    ASSERT_TRUE(demo.Start(KIVELO_REPO_BUILDER));
    const std::string install = demo.repo() + "/install";
    attack.tamper(install);
    ASSERT_TRUE(demo.server().Reset());
    const std::u16string dir = u"C:\\Attacked" + Utf8ToWide(std::to_string(++n));
    ShellRun run = Shell(std::string(KIVELO_INSTALLER) + " --silent --launch " + attack.components +
                         " --install-dir='" + WideToUtf8(dir) + "'");
    EXPECT_EQ(run.status, attack.status) << run.out;
    EXPECT_NE(run.out.find(attack.says), std::string::npos) << run.out;
    if (attack.manifest_only) {
      for (const auto& r : demo.server().Requests()) {
        EXPECT_TRUE(r.path == "/install/widgets_config.kive" ||
                    r.path == "/install/widgets_config.kive.sig")
            << r.method << " " << r.path;
      }
      EXPECT_FALSE(FileExists(dir)) << "the run never started";
    }
    // Nothing of the swapped files is in place, nothing is registered, nothing was started.
    if (!attack.browser_placed_first) {
      EXPECT_FALSE(HoldsAFile(dir + u"\\KiveloBrowser")) << "placed before its check";
    }
    EXPECT_FALSE(FileExists(AddBackslash(DocumentsDir()) + u"Kivelo\\Skins\\Clock\\clock.ini"))
        << "the swapped archive was extracted";
    EXPECT_FALSE(fs::exists(PrefixRoot() + "/owned.txt")) << "the swapped setup ran";
    EXPECT_FALSE(FileExists(dir + u"\\started.txt")) << "the product was started";
    EXPECT_TRUE(ReadInstalledProduct().installDir.empty()) << "the product was registered";
  }
}

// A publisher signs and checks with Debian's minisign or with the repository builder alike.
TEST(SignedChannelTest, MinisignAndTheBuilderVerifyEachOther) {
  DemoServer demo;
  ASSERT_TRUE(demo.Start(KIVELO_REPO_BUILDER));
  const std::string manifest = demo.repo() + "/install/widgets_config.kive";
  ShellRun verify = Shell("minisign -Vm '" + manifest + "' -x '" + manifest + ".sig' -p '" +
                          DevPublicKey() + "'");
  EXPECT_EQ(verify.status, 0) << verify.out;

  ShellRun sign = Shell("minisign -S -s '" + std::string(KIVELO_DEV_SECRET_KEY) + "' -m '" +
                        manifest + "' -x '" + manifest +
                        ".sig' -t 'timestamp:" + std::to_string(std::time(nullptr)) + "'");
  ASSERT_EQ(sign.status, 0) << sign.out;
  ShellRun run = Shell(std::string(KIVELO_INSTALLER) + " --silent --install-dir='C:\\Kivelo'");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(FileExists(u"C:\\Kivelo\\Starter.exe"));
}

// The repository is a folder of static files: any web server can publish it.
TEST(SignedChannelTest, InstallsFromAStaticWebServer) {
  const std::string root = MakeScratchDir("www");
  NginxServer nginx(root, false);
  std::string why;
  if (!nginx.Start(&why)) GTEST_SKIP() << "nginx: " << why;
  ShellRun build = Shell(std::string(KIVELO_REPO_BUILDER) + " --out '" + root + "' --base-url " +
                         nginx.Url("/install/"));
  ASSERT_EQ(build.status, 0) << build.out;
  ASSERT_TRUE(WriteWholeFile(AddBackslash(DocumentsDir()) + u"Kivelo\\devconfig.ini",
                             "[install]\r\nurlrequest=" + nginx.Url("/install/") + "\r\n"));
  ShellRun run = Shell(std::string(KIVELO_INSTALLER) +
                       " --silent --components=GameCenter --install-dir='C:\\Kivelo'");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(FileExists(u"C:\\Kivelo\\GameCenter\\GameCenter.exe"));
  const std::vector<std::string> paths = nginx.RequestedPaths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/install/widgets_config.kive.sig"), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/install/packages/GameCenter-1.0.2.7z"),
            paths.end());
}

}  // namespace
}  // namespace kivelo::test
