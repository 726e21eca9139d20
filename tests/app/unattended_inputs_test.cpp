// The unattended installer fed what it does not control: the folder it is started from, the
// directories it is given, and a manifest of any size and content.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "engine/manifest_format.h"
#include "platform/drives.h"
#include "platform/known_folders.h"
#include "system/product_registration.h"
#include "tests/support/demo_server.h"
#include "tests/support/shell_command.h"
#include "tests/support/signed_manifest.h"
#include "tests/support/test_prefix.h"
#include "util/file_util.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

namespace fs = std::filesystem;

std::string Host(const std::u16string& windows_path) {
  return platform::ToHostPath(windows_path).value_or("");
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename());
  return names;
}

class UnattendedInputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo_.Start(KIVELO_REPO_BUILDER));
    manifest_path_ = demo_.repo() + "/install/widgets_config.kive";
    std::ifstream in(manifest_path_);
    ASSERT_TRUE(Json::Reader().parse(in, manifest_)) << manifest_path_;
    temp_ = Host(platform::TempDirectory());
  }

  // The installer started from the host folder `cwd`.
  ShellRun InstallerIn(const std::string& cwd, const std::string& args) {
    return Shell("cd '" + cwd + "' && " + KIVELO_INSTALLER + " " + args);
  }

  void WriteManifest(const Json::Value& manifest) {
    Json::StreamWriterBuilder w;
    w["emitUTF8"] = true;
    std::ofstream(manifest_path_, std::ios::trunc) << Json::writeString(w, manifest);
    ASSERT_TRUE(SignManifest(manifest_path_));
  }

  DemoServer demo_;
  std::string manifest_path_;
  Json::Value manifest_;
  std::string temp_;
};

// A first installation started from a folder that holds a program where the earlier
// installation's service would be runs nothing of that folder, and leaves nothing in it.
TEST_F(UnattendedInputsTest, AFirstInstallationRunsNothingOfTheCallersFolder) {
  const std::string caller = MakeScratchDir("caller");
  fs::create_directories(caller + "/Main");
  const std::string marker = caller + "/service-ran";
  {
    std::ofstream script(caller + "/Main/kiveloservice.exe");
    script << "#!/bin/sh\necho \"$@\" > '" << marker << "'\n";
  }
  chmod((caller + "/Main/kiveloservice.exe").c_str(), 0755);
  const std::set<std::string> before = Entries(caller);

  ShellRun run = InstallerIn(caller, "--silent --install-dir='C:\\Kivelo'");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(fs::exists(marker)) << "ran with: " << std::ifstream(marker).rdbuf();
  EXPECT_EQ(Entries(caller), before);
  EXPECT_TRUE(FileExists(u"C:\\Kivelo\\Starter.exe"));
}

// An empty game directory (it is not asked for without the game centre): its folders are not
// made anywhere, least of all at the root of the drive the installer runs from.
TEST_F(UnattendedInputsTest, AnEmptyGameDirectoryCreatesNothing) {
  // The installer runs from the root of a drive of its own, so a path made from the empty
  // directory would land where this test can see it.
  const std::string bin = MakeScratchDir("bin");
  fs::copy_file(KIVELO_INSTALLER, bin + "/kivelo-installer");
  ASSERT_TRUE(platform::MapDrive(u'E', bin, platform::DriveType::kFixed));
  ShellRun run = Shell("cd '" + bin + "' && ./kivelo-installer --silent --game-dir='' " +
                       "--install-dir='C:\\Kivelo'");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Entries(bin), std::set<std::string>{"kivelo-installer"});
}

TEST_F(UnattendedInputsTest, InputsOverTheLimitsAreRefusedWithoutLitter) {
  const std::string caller = MakeScratchDir("caller");
  auto big_field = [&](size_t bytes) {
    Json::Value m = manifest_;
    m[0]["desc"] = std::string(bytes, 'x');
    WriteManifest(m);
  };
  // Every element a real one, so that only the count is wrong.
  auto many_elements = [&](size_t n) {
    Json::Value m(Json::arrayValue);
    for (size_t i = 0; i < n; ++i) m.append(manifest_[3]);
    WriteManifest(m);
  };
  const struct {
    const char* name;
    std::function<void()> setup;
    std::string args;
    int status;
    std::string says;
    // Refused before the module list stands, so no package file may be made. (Once it stands,
    // its files are the run's to remove at its end.)
    bool before_list = true;
  } cases[] = {
      {"306-character install directory", [] {},
       "--silent --install-dir='C:\\" + std::string(150, 'k') + "\\" + std::string(152, 'k') + "'",
       3, "路径过长", false},
      {"manifest larger than the cap", [&] { big_field(kMaxManifestBytes + 1); }, "--silent", 5,
       "bytes allowed"},
      {"a field longer than the cap", [&] { big_field(kMaxManifestFieldBytes + 1); }, "--silent", 5,
       "longer than"},
      {"more elements than the cap", [&] { many_elements(kMaxManifestElements + 1); }, "--silent",
       5, "elements, more than"},
      {"no data directory",
       [&] {
         WriteManifest(manifest_);
         // Both places the data directory may go are taken by files, and the caller's folder
         // holds a configuration that a relative read would find.
         fs::remove_all(Host(AddBackslash(DocumentsDir()) + u"Kivelo"));
         std::ofstream(Host(AddBackslash(DocumentsDir()) + u"Kivelo")) << "file";
         std::ofstream(Host(AddBackslash(AppDataDir()) + u"KiveloAppData")) << "file";
         std::ofstream(caller + "/devconfig.ini")
             << "[install]\r\nurlrequest=" << demo_.server().Url("/install/") << "\r\n";
       },
       "--silent", 3, "no data directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    const std::set<std::string> temp_before = Entries(temp_);
    const std::set<std::string> caller_before = Entries(caller);
    ShellRun run = InstallerIn(caller, c.args);
    EXPECT_EQ(run.status, c.status) << run.out.substr(0, 4000);
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out.substr(0, 4000);
    if (c.before_list) {
      EXPECT_EQ(Entries(temp_), temp_before);
    }
    EXPECT_EQ(Entries(caller), caller_before);
    EXPECT_TRUE(ReadInstalledProduct().installDir.empty());
  }
}

// Names from the manifest reach the terminal with their control characters made visible.
TEST_F(UnattendedInputsTest, ControlCharactersOfTheManifestAreEscaped) {
  Json::Value m = manifest_;
  m[3]["appPath"] = "Game\x1b]0;owned\x07\x1b[2J";
  m[3]["widgetver"] = "1.0\r\n\xc2\x9b";  // U+009B, the one-character escape sequence start
  m[3]["id"] = "4\t";
  WriteManifest(m);
  for (const char* args : {"--list", "--silent --components=Nothing"}) {
    SCOPED_TRACE(args);
    ShellRun run = InstallerIn(MakeScratchDir("caller"), args);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Game\\x1B]0;owned\\x07\\x1B[2J"), std::string::npos) << run.out;
  }
  ShellRun list = InstallerIn(MakeScratchDir("caller"), "--list");
  EXPECT_NE(list.out.find("4\\x09\tGame"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("1.0\\x0D\\x0A\\u009B\t"), std::string::npos) << list.out;
}

// A directory typed in a terminal whose locale is not UTF-8 is read in that locale's character
// set; text that is not valid there is refused, never replaced by something else.
TEST_F(UnattendedInputsTest, ArgumentsAreReadInTheLocalesCharacterSet) {
  const std::string locales = MakeScratchDir("locales");
  for (const char* spec : {"en_US ISO-8859-1 en_US.ISO-8859-1", "zh_CN GB18030 zh_CN.GB18030"}) {
    std::istringstream words(spec);
    std::string source, charmap, name;
    words >> source >> charmap >> name;
    Shell("localedef -c -i " + source + " -f " + charmap + " '" + locales + "/" + name + "'");
    if (!fs::exists(locales + "/" + name)) {
      GTEST_SKIP() << "localedef cannot make " << name << " (Debian's locales package)";
    }
  }
  struct Case {
    const char* locale;
    std::string typed;  // the bytes the terminal sends
    std::u16string dir;
  };
  const Case cases[] = {
      {"en_US.ISO-8859-1", "C:\\Caf\xe9 Kivelo", u"C:\\Café Kivelo"},
      {"zh_CN.GB18030", "C:\\\xc6\xe6\xc0\xd6", u"C:\\奇乐"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    ShellRun run = Shell("LOCPATH='" + locales + "' LC_ALL=" + c.locale + " " + KIVELO_INSTALLER +
                         " --silent --components=WallPaper '--install-dir=" + c.typed + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(FileExists(c.dir + u"\\Starter.exe"));
    EXPECT_EQ(ReadInstalledProduct().installDir, c.dir);
  }
  // Bytes that spell nothing in the locale: a usage error, and nothing is installed.
  for (const char* locale : {"C.UTF-8", "zh_CN.GB18030"}) {
    SCOPED_TRACE(locale);
    ShellRun run = Shell("LOCPATH='" + locales + "' LC_ALL=" + locale + " " + KIVELO_INSTALLER +
                         " --silent '--install-dir=C:\\Bad\xff\xff'");
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("argument 2 is not valid text"), std::string::npos) << run.out;
  }
  EXPECT_EQ(Entries(Host(u"C:\\")).count("Bad\xef\xbf\xbd\xef\xbf\xbd"), 0u);
}

}  // namespace
}  // namespace kivelo::test
