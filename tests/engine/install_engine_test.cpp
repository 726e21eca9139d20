// Whole installations through the engine against the dev server and the demo repository, with
// the test thread in the main window's place.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "net/transfer_settings.h"
#include "platform/drives.h"
#include "platform/known_folders.h"
#include "platform/registry.h"
#include "system/product_registration.h"
#include "tests/engine/engine_fixture.h"
#include "tests/extract/zero_archive.h"
#include "tests/support/test_prefix.h"
#include "util/file_util.h"
#include "util/reg_util.h"
#include "util/run_temp_folder.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

namespace fs = std::filesystem;

// The server paths of every package the manifest names (companions included).
std::vector<std::string> PackagePaths(const Json::Value& manifest) {
  std::vector<std::string> paths;
  for (const auto& e : manifest) {
    for (const char* key : {"downLoadUrl", "browserUrl", "launchUrl"}) {
      const std::string url = e[key].asString();
      if (size_t at = url.find("/install/"); at != std::string::npos)
        paths.push_back(url.substr(at));
    }
  }
  return paths;
}

int CountRequests(DevServer& server, std::string_view path) {
  auto requests = server.Requests();
  return int(std::count_if(requests.begin(), requests.end(), [&](const ServedRequest& r) {
    return r.method == "GET" && r.path == path;
  }));
}

TEST_F(EngineTest, FreshInstallPlacesEveryModuleAndRegistersTheProduct) {
  StartRepository();
  WriteDevConfig();
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  // Pre-selected: Main with its companions, the forced browser, the wallpapers.
  EXPECT_TRUE(service().FindModule(u"KiveloBrowser").selected);
  EXPECT_TRUE(service().IsWallPaperSelected());
  EXPECT_FALSE(service().IsGameCenterSelected());
  EXPECT_FALSE(service().FindModule(u"Main").iconImage.empty());
  ChooseEverything();
  EXPECT_TRUE(service().FindModule(u"Dock").selected) << "follows Companion";

  Seen last = RunInstall();
  ASSERT_EQ(last.id, UM_FINISHED) << WideToUtf8(last.name);
  EXPECT_EQ(last.wparam, 1);

  // Download progress climbs to the total of all selected packages.
  auto downloads = Received(UM_DOWNLOAD_PROGRESS);
  ASSERT_FALSE(downloads.empty());
  int64_t total = 0;
  for (const auto& m : service().Catalogue().modules()) {
    if (m.selected) total += m.packageSize;
  }
  for (size_t i = 1; i < downloads.size(); ++i) {
    EXPECT_EQ(downloads[i].wparam, 1);
    EXPECT_EQ(downloads[i].total, total);
    EXPECT_GE(downloads[i].done, downloads[i - 1].done);
  }
  EXPECT_EQ(downloads.back().done, total);
  EXPECT_EQ(downloads.back().percent, 100);

  // Every selected module placed once; the finishing steps follow the last placement.
  auto placed = service().Catalogue().CountPlaced();
  EXPECT_EQ(placed.placed, placed.selected);
  EXPECT_EQ(placed.selected, 10);
  auto installs = Received(UM_INSTALL_PROGRESS);
  ASSERT_FALSE(installs.empty());
  EXPECT_EQ(installs.back().placed, 10);
  EXPECT_EQ(installs.back().percent, 100);
  auto order = std::vector<uint32_t>{};
  for (const auto& s : seen_) {
    if (s.id == UM_FINISHING || s.id == UM_FINISHED) order.push_back(s.id);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{UM_FINISHING, UM_FINISHED}));
  EXPECT_TRUE(service().AllDownloadsStarted());
  auto files = Received(UM_EXTRACT_FILE);
  EXPECT_GT(files.size(), 10u);

  // Files where they belong.
  EXPECT_TRUE(FileExists(install_dir_ + u"\\Starter.exe"));
  EXPECT_TRUE(FileExists(install_dir_ + u"\\Main\\KIVELO.exe"));
  EXPECT_TRUE(FileExists(install_dir_ + u"\\KiveloBrowser\\KiveloBrowser.exe"));
  EXPECT_TRUE(FileExists(install_dir_ + u"\\Dock\\dockbar.exe"));
  EXPECT_TRUE(FileExists(install_dir_ + u"\\uninst.exe"));
  EXPECT_EQ(ReadHost(game_dir_ + u"\\AndroidSimulator\\simulator.txt"), "installed\n");
  EXPECT_TRUE(FileExists(resource_dir_ + u"\\Ocean\\theme.kive"));
  EXPECT_TRUE(FileExists(data_dir_ + u"\\Resources\\skin.ini"));
  EXPECT_TRUE(FileExists(data_dir_ + u"\\Skins\\Clock\\clock.ini"));
  EXPECT_EQ(ReadHost(data_dir_ + u"\\main.kive"), "{\"module\":\"Main\"}\n");
  EXPECT_EQ(ReadHost(data_dir_ + u"\\widgets_config.kive"),
            ReadHost(platform::FromHostPath(repo_dir_ + "/install/widgets_config.kive")));
  EXPECT_TRUE(FileExists(game_dir_ + u"\\Download"));

  InstalledProductInfo info = ReadInstalledProduct();
  EXPECT_EQ(info.installDir, install_dir_);
  EXPECT_EQ(info.productVersion, u"2.1.0");
  EXPECT_EQ(info.displayIcon, install_dir_ + u"\\Starter.exe");
  EXPECT_EQ(info.gameDir, game_dir_);
  EXPECT_EQ(ReadRegStringAt(RegRoot::kCurrentUser, kRunKey, u"kivelo"),
            u"\"" + install_dir_ + u"\\Starter.exe\"");
}

// The run installs what its request names, not what the catalogue has ticked, and takes the
// request's start-on-boot choice.
TEST_F(EngineTest, TheRunInstallsWhatItsRequestNames) {
  StartRepository();
  WriteDevConfig();
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  ChooseEverything();
  ASSERT_TRUE(service().FindModule(u"AndroidSimulator").selected);
  request_.selection = service().SelectedModules();
  std::erase(request_.selection, u"AndroidSimulator");
  request_.start_on_boot = false;
  ASSERT_TRUE(service().StartInstall(request_));
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return !Received(UM_FINISHED).empty(); }, 60000));
  EXPECT_EQ(Received(UM_FINISHED).back().wparam, 1);
  ASSERT_TRUE(WaitForRunEnd());

  EXPECT_FALSE(service().FindModule(u"AndroidSimulator").selected);
  for (const Seen& s : Received(UM_INSTALL_PROGRESS)) EXPECT_NE(s.name, u"AndroidSimulator");
  EXPECT_EQ(Received(UM_INSTALL_PROGRESS).back().selected, int32_t(request_.selection.size()));
  EXPECT_FALSE(FileExists(game_dir_ + u"\\AndroidSimulator\\simulator.txt"));
  EXPECT_TRUE(FileExists(install_dir_ + u"\\Main\\KIVELO.exe"));
  EXPECT_EQ(ReadInstalledProduct().installDir, install_dir_);
  EXPECT_EQ(ReadRegStringAt(RegRoot::kCurrentUser, kRunKey, u"kivelo"), u"");
}

// A second Initialize starts a new installation: its first run makes the workspace again (the
// one-time steps belong to the service's run, not to the process).
TEST_F(EngineTest, TwoInstallationsInOneProcessEachPrepareTheirWorkspace) {
  StartRepository();
  WriteDevConfig();
  const std::u16string manifest_copy = AddBackslash(data_dir_) + u"widgets_config.kive";
  for (int scenario = 1; scenario <= 2; ++scenario) {
    SCOPED_TRACE(scenario);
    seen_.clear();
    DeleteTree(manifest_copy);
    DeleteTree(game_dir_);
    ASSERT_FALSE(FileExists(manifest_copy) || FileExists(game_dir_));
    Initialize();
    ASSERT_EQ(RequestManifest(), 1);
    ChooseDirectories();
    Seen last = RunInstall();
    ASSERT_EQ(last.id, UM_FINISHED) << WideToUtf8(last.name);
    ASSERT_TRUE(WaitForRunEnd());
    std::ifstream served(repo_dir_ + "/install/widgets_config.kive", std::ios::binary);
    EXPECT_EQ(ReadHost(manifest_copy), std::string(std::istreambuf_iterator<char>(served), {}));
    EXPECT_TRUE(FileExists(AddBackslash(game_dir_) + u"Download"));
  }
}

TEST_F(EngineTest, RetryAfterADroppedConnectionResumesAndSkipsPlacedModules) {
  StartRepository(400000);
  WriteDevConfig();
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  ChooseEverything();
  // The download after KiveloBrowser, AndroidSimulator, Browser, Launch, Main and WallPaper
  // is cut short.
  const std::string launch = "/install/packages/Launch-2.1.0.7z";
  const std::string game = "/install/packages/GameCenter-1.0.2.7z";
  ASSERT_TRUE(server_->SetFault(game, "drop=20000", 1));

  Seen failed = RunInstall();
  ASSERT_EQ(failed.id, UM_DOWNLOAD_PROGRESS);
  EXPECT_EQ(failed.wparam, 0);
  EXPECT_EQ(failed.name, u"GameCenter");
  EXPECT_FALSE(service().AllDownloadsStarted());
  // Let the placements of the first run report before the user answers.
  ASSERT_TRUE(platform::PumpMessagesUntil(
      [&] {
        for (auto key : {u"Browser", u"Launch", u"Main", u"WallPaper"}) {
          if (!service().Catalogue().FindModule(key).placed) return false;
        }
        return true;
      },
      20000));
  auto before = seen_.size();

  Seen last = RunInstall();
  ASSERT_EQ(last.id, UM_FINISHED) << WideToUtf8(last.name);
  // Modules placed by the first run were not fetched again; the cut one resumed.
  EXPECT_EQ(CountRequests(*server_, launch), 1);
  EXPECT_EQ(CountRequests(*server_, "/install/packages/Main-2.1.0.7z"), 1);
  EXPECT_EQ(CountRequests(*server_, "/install/packages/WallPaper-1.4.0.7z"), 1);
  EXPECT_EQ(CountRequests(*server_, game), 2);
  auto requests = server_->Requests();
  auto resumed = std::find_if(requests.rbegin(), requests.rend(),
                              [&](const ServedRequest& r) { return r.path == game; });
  ASSERT_NE(resumed, requests.rend());
  EXPECT_TRUE(resumed->range.starts_with("bytes=")) << "resumed from the partial file";
  EXPECT_NE(resumed->range, "bytes=0-");
  EXPECT_EQ(resumed->status, 206);
  // The browser and the simulator are placed again in every run: the second run extracted
  // the browser's files again and ran the simulator's setup again.
  int browser_files = 0;
  for (size_t i = before; i < seen_.size(); ++i) {
    if (seen_[i].id == UM_EXTRACT_FILE &&
        seen_[i].name.find(u"\\KiveloBrowser\\") != std::u16string::npos) {
      ++browser_files;
    }
  }
  EXPECT_GT(browser_files, 0);
  EXPECT_EQ(CountRequests(*server_, "/install/packages/AndroidSimulator-5.0.setup"), 2);
  EXPECT_TRUE(FileExists(install_dir_ + u"\\GameCenter\\data.bin"));
  EXPECT_EQ(fs::file_size(HostPath(install_dir_ + u"\\GameCenter\\data.bin")), 400000u / 8);
}

TEST_F(EngineTest, ACorruptPackageFailsTheDownloadAndIsFetchedAfresh) {
  StartRepository();
  WriteDevConfig();
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  ChooseEverything();
  const std::string pkg = repo_dir_ + "/install/packages/WallPaper-1.4.0.7z";
  std::string good;
  {
    std::ifstream in(pkg, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string bad = good;
  bad[bad.size() / 2] ^= 0x55;  // same length, so the completeness test alone would pass it
  std::ofstream(pkg, std::ios::binary | std::ios::trunc) << bad;

  Seen failed = RunInstall();
  ASSERT_EQ(failed.id, UM_DOWNLOAD_PROGRESS);
  EXPECT_EQ(failed.wparam, 0);
  EXPECT_EQ(failed.name, u"WallPaper");
  EXPECT_FALSE(FileExists(service().FindModule(u"WallPaper").packagePath));
  EXPECT_FALSE(FileExists(install_dir_ + u"\\WallPaper"));

  std::ofstream(pkg, std::ios::binary | std::ios::trunc) << good;
  Seen last = RunInstall();
  ASSERT_EQ(last.id, UM_FINISHED) << WideToUtf8(last.name);
  EXPECT_TRUE(FileExists(install_dir_ + u"\\WallPaper\\WallPaper.exe"));
}

TEST_F(EngineTest, SettingsFileSkipsTheMainResources) {
  StartRepository();
  WriteDevConfig();
  ASSERT_TRUE(WriteWholeFile(data_dir_ + u"\\settings.ini", std::string_view("[x]\n")));
  Initialize();
  EXPECT_TRUE(service().HasSettingsFile());
  ASSERT_EQ(RequestManifest(), 1);
  ChooseEverything();
  ASSERT_EQ(RunInstall().id, UM_FINISHED);
  EXPECT_EQ(CountRequests(*server_, "/install/resources/mainresource.7z"), 0);
  EXPECT_FALSE(FileExists(data_dir_ + u"\\Resources"));
  EXPECT_EQ(CountRequests(*server_, "/install/resources/defaultskin.7z"), 1);
}

// An earlier installation recorded at a directory no user could choose starts nothing there:
// its quotation marks once became arguments of the service program it started.
TEST_F(EngineTest, AnEarlierInstallationAtAnImpossibleDirectoryStartsNothing) {
  StartRepository();
  WriteDevConfig();
  const std::u16string old_dir = u"C:\\Old\" --evil \"x";
  const std::string main_dir = *platform::ToHostPath(old_dir + u"\\Main");
  fs::create_directories(main_dir);
  const std::string marker = main_dir + "/service-ran";
  std::ofstream(main_dir + "/kiveloservice.exe") << "#!/bin/sh\necho \"$@\" > '" << marker << "'\n";
  ASSERT_TRUE(WriteAppKey(old_dir, u"", u"", u"2.0.7", data_dir_));
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  ChooseEverything();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunInstall().id, UM_FINISHED);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(marker)) << "ran with: " << std::ifstream(marker).rdbuf();
  EXPECT_NE(err.find("its service is not stopped"), std::string::npos) << err;
}

TEST_F(EngineTest, ThemesOfAnEarlierInstallationMoveToTheNewResourceDirectory) {
  StartRepository();
  WriteDevConfig();
  const std::u16string old_res = u"C:\\OldResource";
  for (auto dir : {u"\\Aurora", u"\\Plain", u"\\Dunes"}) CreateDirectoryTree(old_res + dir);
  WriteWholeFile(old_res + u"\\Aurora\\theme.kive", std::string_view("a"));
  WriteWholeFile(old_res + u"\\Dunes\\theme.kive", std::string_view("d"));
  // The new directory already holds a theme of one of the names: it is not merged into.
  WriteWholeFile(resource_dir_ + u"\\Dunes\\theme.kive", std::string_view("new"));
  ASSERT_TRUE(WriteAppKey(u"C:\\OldKivelo", old_res, u"", u"2.0.7", data_dir_));
  CreateDirectoryTree(u"C:\\OldKivelo\\GameCenter");
  Initialize();
  EXPECT_EQ(service().PreviousVersion(), u"2.0.7");
  ASSERT_EQ(RequestManifest(), 1);
  EXPECT_TRUE(service().FindModule(u"GameCenter").wasInstalled);
  EXPECT_TRUE(service().IsGameCenterSelected());
  ChooseEverything();
  ASSERT_EQ(RunInstall().id, UM_FINISHED);

  auto steps = Received(UM_MIGRATE_PROGRESS);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].percent, 50);
  EXPECT_EQ(steps[0].index, 1);
  EXPECT_EQ(steps[1].percent, 100);
  EXPECT_EQ(steps[1].index, 2);
  EXPECT_EQ(steps[1].count, 2);
  EXPECT_EQ(ReadHost(resource_dir_ + u"\\Aurora\\theme.kive"), "a");
  EXPECT_EQ(ReadHost(resource_dir_ + u"\\Dunes\\theme.kive"), "new");
  EXPECT_EQ(ReadHost(old_res + u"\\Dunes\\theme.kive"), "d") << "nothing the user had is lost";
  EXPECT_TRUE(FileExists(old_res + u"\\Plain"));  // no theme: stays
  // The library was not empty, so the default wallpapers were not fetched.
  EXPECT_EQ(CountRequests(*server_, "/install/resources/defaultpaper.7z"), 0);
}

TEST_F(EngineTest, EmbeddedModeInstallsWithoutANetworkAndAgainOnARetry) {
  const std::string dir = MakeScratchDir("embedded");
  std::string cmd =
      std::string(KIVELO_REPO_BUILDER) + " --embedded " + dir + "/package.7z >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ByteBuffer package = ReadWholeFile(platform::FromHostPath(dir + "/package.7z"));
  ASSERT_GT(package.size(), 10240u);
  // Any server named anywhere is unreachable: a closed loopback port.
  WriteWholeFile(AddBackslash(data_dir_) + u"devconfig.ini",
                 std::string_view("[install]\nurlrequest=http://127.0.0.1:9/install/\n"));
  Initialize(InstallMode::kEmbedded, &package);
  ASSERT_EQ(RequestManifest(), 1);
  ModuleInfo main = service().FindModule(u"Main");
  EXPECT_TRUE(main.downLoadUrl.ends_with(u"KiveloLocalInstallUnzipPackage\\Main-2.1.0.7z"));
  EXPECT_GT(main.packageSize, 0);
  EXPECT_FALSE(main.iconImage.empty());
  ChooseEverything();
  ASSERT_EQ(RunInstall().id, UM_FINISHED);
  EXPECT_TRUE(FileExists(install_dir_ + u"\\Main\\KIVELO.exe"));
  EXPECT_TRUE(FileExists(install_dir_ + u"\\Starter.exe"));
  EXPECT_EQ(ReadHost(game_dir_ + u"\\AndroidSimulator\\simulator.txt"), "installed\n");
  EXPECT_TRUE(FileExists(data_dir_ + u"\\wallpaper.kive"));

  // A second run of the process (a retry) places the simulator again from the same unpacked
  // setup program, which its md5 still matches.
  ASSERT_TRUE(WaitForRunEnd());
  ASSERT_TRUE(DeleteTree(game_dir_ + u"\\AndroidSimulator"));
  Seen again = RunInstall();
  ASSERT_EQ(again.id, UM_FINISHED) << WideToUtf8(again.name);
  EXPECT_EQ(again.wparam, 1);
  EXPECT_EQ(ReadHost(game_dir_ + u"\\AndroidSimulator\\simulator.txt"), "installed\n");
}

// Where the deployment allows it, a repository without signatures still installs; where it
// requires one, neither an online nor an embedded manifest without one is used, and a signed
// manifest must give every file's digest.
TEST_F(EngineTest, TheTrustSettingDecidesOnUnsignedManifests) {
  const std::string dir = MakeScratchDir("embedded");
  const std::string unsigned_package = dir + "/unsigned.7z";
  ASSERT_EQ(std::system((std::string(KIVELO_REPO_BUILDER) + " --unsigned --embedded " +
                         unsigned_package + " >/dev/null")
                            .c_str()),
            0);
  StartRepository();
  WriteDevConfig();
  fs::remove(repo_dir_ + "/install/widgets_config.kive.sig");
  struct Case {
    InstallMode mode;
    bool require;
    int64_t ready;
    std::optional<ManifestTrustResult> refused;
  };
  const Case cases[] = {
      {InstallMode::kOnline, true, 0, ManifestTrustResult::kNoSignature},
      {InstallMode::kEmbedded, true, 0, ManifestTrustResult::kNoSignature},
      {InstallMode::kOnline, false, 1, std::nullopt},
      {InstallMode::kEmbedded, false, 1, std::nullopt},
  };
  const ByteBuffer package = ReadWholeFile(platform::FromHostPath(unsigned_package));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode == InstallMode::kOnline ? "online" : "embedded") +
                 (c.require ? ", required" : ", not required"));
    seen_.clear();
    trust_.require_signature = c.require;
    Initialize(c.mode, c.mode == InstallMode::kEmbedded ? &package : nullptr);
    ASSERT_EQ(RequestManifest(), c.ready);
    EXPECT_EQ(Received(UM_MANIFEST_READY).back().refused, c.refused);
  }
  // The unsigned online repository installs where that is allowed.
  seen_.clear();
  trust_.require_signature = false;
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  ChooseDirectories();
  ASSERT_EQ(RunInstall().id, UM_FINISHED);
  EXPECT_TRUE(FileExists(install_dir_ + u"\\Main\\KIVELO.exe"));

  // Signed again without one digest: required, that refuses it before any icon or size query;
  // not required, the record is used as it is.
  EditManifest([](Json::Value& manifest) {
    for (auto& e : manifest) {
      if (e["appPath"] == "WallPaper") e.removeMember("configSha256");
    }
  });
  for (bool require : {true, false}) {
    SCOPED_TRACE(require ? "a digest missing, required" : "a digest missing, not required");
    seen_.clear();
    ASSERT_TRUE(server_->Reset());
    trust_.require_signature = require;
    Initialize();
    ASSERT_EQ(RequestManifest(), require ? 0 : 1);
    if (require) {
      EXPECT_EQ(Received(UM_MANIFEST_READY).back().refused, ManifestTrustResult::kNoDigest);
      EXPECT_EQ(server_->Requests().size(), 2u) << "the manifest and its signature only";
    }
  }
}

TEST_F(EngineTest, AFailedManifestRequestCanBeRetried) {
  StartRepository();
  WriteDevConfig();
  Initialize();
  ASSERT_TRUE(server_->SetFault("/install/widgets_config.kive", "status=503", 1));
  EXPECT_EQ(RequestManifest(), 0);
  seen_.clear();
  EXPECT_EQ(RequestManifest(), 1);
  EXPECT_GT(service().Catalogue().size(), 8u);
}

// The unattended mode answers a failure at once, while the run that failed still downloads:
// the retry's run must not start before that run's last thread has ended.
TEST_F(EngineTest, ARetryAskedWhileTheRunStillWorksStartsWhenItsLastThreadEnds) {
  StartRepository(400000);
  WriteDevConfig();
  const std::string good = DamagePackage("KiveloBrowser");
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  ChooseEverything();
  // Main's download is held up (then cut), so the run thread is still at work when the
  // browser's extraction fails.
  const std::string main = "/install/packages/Main-2.1.0.7z";
  ASSERT_TRUE(server_->SetFault(main, "stall=1000&stall_ms=1500", 1));

  Seen failed = RunInstall();
  ASSERT_EQ(failed.id, UM_INSTALL_PROGRESS);
  EXPECT_EQ(failed.wparam, 0);
  EXPECT_EQ(failed.name, u"KiveloBrowser");
  ASSERT_TRUE(service().RunActive()) << "the failed run still downloads";
  ServePackage("KiveloBrowser", good);
  DeleteTree(service().FindModule(u"KiveloBrowser").packagePath);
  const size_t retry_from = seen_.size();
  EXPECT_TRUE(service().StartInstall(request_));
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return !Received(UM_FINISHED).empty(); }, 60000));
  ASSERT_TRUE(WaitForRunEnd());

  // Until the first run has ended only its own messages come (its cut download of Main among
  // them); the retry's run (the only one to fetch the browser again) comes after, and fails
  // nowhere.
  size_t started = retry_from;
  while (started < seen_.size() && !(seen_[started].id == UM_RUN_ENDED && seen_[started].wparam))
    ++started;
  ASSERT_LT(started, seen_.size()) << "no run ended while the retry waited";
  for (size_t i = retry_from; i < seen_.size(); ++i) {
    const Seen& s = seen_[i];
    if (i < started) {
      EXPECT_FALSE(s.id == UM_DOWNLOAD_PROGRESS && s.name == u"KiveloBrowser")
          << "the retry's run started before the first one ended";
    } else {
      EXPECT_FALSE((s.id == UM_DOWNLOAD_PROGRESS || s.id == UM_INSTALL_PROGRESS) && !s.wparam)
          << WideToUtf8(s.name);
    }
  }
  EXPECT_EQ(Received(UM_FINISHED).back().wparam, 1);
  EXPECT_TRUE(platform::PumpMessagesUntil(
      [&] { return seen_.back().id == UM_RUN_ENDED && seen_.back().wparam == 0; }, 10000))
      << "the end of the retry's run is announced";
  // One transfer at a time wrote Main's package: the retry resumed the cut one.
  EXPECT_EQ(CountRequests(*server_, main), 2);
  for (const char* package : {"Launch-2.1.0.7z", "WallPaper-1.4.0.7z", "Companion-1.1.0.7z"}) {
    EXPECT_EQ(CountRequests(*server_, std::string("/install/packages/") + package), 1) << package;
  }
  EXPECT_TRUE(FileExists(install_dir_ + u"\\KiveloBrowser\\KiveloBrowser.exe"));
  EXPECT_TRUE(FileExists(install_dir_ + u"\\Main\\KIVELO.exe"));
}

// Without an md5 only the extraction can tell a damaged package of the right size.
TEST_F(EngineTest, APackageThatFailedToExtractIsFetchedAfreshByTheRetry) {
  StartRepository();
  WriteDevConfig();
  const std::string good = DamagePackage("WallPaper");
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  ChooseEverything();

  Seen failed = RunInstall();
  ASSERT_EQ(failed.id, UM_INSTALL_PROGRESS);
  EXPECT_EQ(failed.wparam, 0);
  EXPECT_EQ(failed.name, u"WallPaper");
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_FALSE(FileExists(service().FindModule(u"WallPaper").packagePath));

  ServePackage("WallPaper", good);
  Seen last = RunInstall();
  ASSERT_EQ(last.id, UM_FINISHED) << WideToUtf8(last.name);
  EXPECT_EQ(CountRequests(*server_, "/install/packages/WallPaper-1.4.0.7z"), 2);
  EXPECT_TRUE(FileExists(install_dir_ + u"\\WallPaper\\WallPaper.exe"));
}

// A package that unpacks to far more than its manifest entry declares (here 64 MiB of zeros in
// a few KiB) fails its placement before any of it is written, and the installation with it.
TEST_F(EngineTest, APackageUnpackingFarPastItsDeclaredSizeFailsTheInstallation) {
  StartRepository();
  WriteDevConfig();
  DamagePackage("WallPaper");  // only to drop its md5
  const std::string bomb = MakeZeroArchive(ZeroFormat::k7z, {{"bomb.bin", int64_t(64) << 20}});
  ASSERT_FALSE(bomb.empty());
  ServePackage("WallPaper", bomb);
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  ChooseEverything();

  Seen failed = RunInstall();
  ASSERT_EQ(failed.id, UM_INSTALL_PROGRESS) << WideToUtf8(failed.name);
  EXPECT_EQ(failed.wparam, 0);
  EXPECT_EQ(failed.name, u"WallPaper");
  ASSERT_TRUE(WaitForRunEnd());
  for (const auto& e : fs::recursive_directory_iterator(HostPath(install_dir_))) {
    EXPECT_NE(e.path().filename(), "bomb.bin") << e.path();
  }
}

// A second record with a key never counts as placed; the installation used to wait for it.
TEST_F(EngineTest, ARepeatedModuleKeyDoesNotStopTheInstallation) {
  StartRepository();
  WriteDevConfig();
  EditManifest([](Json::Value& manifest) {
    for (const auto& e : Json::Value(manifest)) {
      if (e["appPath"].asString() != "Companion") continue;
      Json::Value again = e;
      again["widgetver"] = "9.9";
      again["isForceDownLoad"] = "1";  // selected whatever the user chooses
      manifest.append(again);
    }
  });
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  EXPECT_EQ(service().FindModule(u"Companion").widgetver, u"1.1.0");
  ChooseEverything();
  Seen last = RunInstall(30000);
  ASSERT_EQ(last.id, UM_FINISHED) << WideToUtf8(last.name);
  EXPECT_EQ(last.wparam, 1);
}

// The window reaches its completion page even when the list leaves nothing to do.
TEST_F(EngineTest, NothingToInstallGoesStraightToTheFinishingSteps) {
  StartRepository();
  WriteDevConfig();
  Json::Value rainmeter;  // an optional module, not chosen
  EditManifest([&](Json::Value& manifest) {
    for (const auto& e : manifest) {
      if (e["appPath"].asString() == "Rainmeter") rainmeter = e;
    }
  });
  Initialize();
  const std::string manifests[] = {"[]", "null", R"([1, "x", [], true])",
                                   "[" + Json::FastWriter().write(rainmeter) + "]"};
  for (const auto& text : manifests) {
    EditManifest([&](Json::Value& manifest) { Json::Reader().parse(text, manifest); });
    seen_.clear();
    ASSERT_EQ(RequestManifest(), 1) << text;
    ChooseDirectories();
    Seen last = RunInstall(20000);
    EXPECT_EQ(last.id, UM_FINISHED) << text;
    EXPECT_TRUE(WaitForRunEnd()) << text;
  }
}

// A hive that cannot be read is never written, and the run says so instead of "installed".
TEST_F(EngineTest, AnUnwritableRegistryFailsTheFinishingStepAndARetryRegisters) {
  StartRepository();
  WriteDevConfig();
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  ChooseEverything();
  const std::string hive = platform::RegHiveFile(RegRoot::kCurrentUser);
  const std::string damaged = "not a hive\n[HKEY_CURRENT_USER\\unterminated\n";
  std::ofstream(hive, std::ios::binary | std::ios::trunc) << damaged;

  Seen last = RunInstall();
  ASSERT_EQ(last.id, UM_FINISHED) << WideToUtf8(last.name);
  EXPECT_EQ(last.wparam, 0);
  ASSERT_TRUE(WaitForRunEnd());
  std::ifstream in(hive, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);

  // The hive repaired, the retry registers the product, in one finishing pass (the browser and
  // the simulator, placed again, each used to start one).
  fs::remove(hive);
  const size_t retry_from = seen_.size();
  last = RunInstall();
  ASSERT_EQ(last.id, UM_FINISHED) << WideToUtf8(last.name);
  EXPECT_EQ(last.wparam, 1);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(std::count_if(seen_.begin() + ptrdiff_t(retry_from), seen_.end(),
                          [](const Seen& s) { return s.id == UM_FINISHING; }),
            1);
  EXPECT_EQ(ReadInstalledProduct().installDir, install_dir_);
  EXPECT_EQ(ReadRegStringAt(RegRoot::kCurrentUser, kRunKey, u"kivelo"),
            u"\"" + install_dir_ + u"\\Starter.exe\"");
}

// Package files and partial downloads are the run's own: kept while a retry of this process
// may resume them, gone when the runs end, failed or not.
TEST_F(EngineTest, TheEndOfTheRunsLeavesNothingInTheTemporaryDirectory) {
  StartRepository(400000);
  WriteDevConfig();
  Initialize();
  const std::set<std::string> before = TempEntries();
  ASSERT_EQ(RequestManifest(), 1);
  ChooseEverything();
  ASSERT_TRUE(server_->SetFault("/install/packages/GameCenter-1.0.2.7z", "drop=20000", 1));
  Seen failed = RunInstall();
  ASSERT_EQ(failed.id, UM_DOWNLOAD_PROGRESS);
  ASSERT_TRUE(WaitForRunEnd());
  const std::u16string partial = service().FindModule(u"GameCenter").packagePath + u".temp";
  EXPECT_TRUE(FileExists(partial)) << "a retry may still resume it";
  ASSERT_TRUE(service().EndRuns(10000));
  EXPECT_EQ(TempEntries(), before) << "after a failed run";

  // The default skin's archive fails to download this time: with its digest in the manifest,
  // that fails the run too; the retry finishes.
  ASSERT_TRUE(server_->SetFault("/install/resources/defaultskin.7z", "drop=10", 1));
  failed = RunInstall();
  ASSERT_EQ(failed.id, UM_DOWNLOAD_PROGRESS);
  EXPECT_EQ(failed.name, u"Rainmeter");
  ASSERT_TRUE(WaitForRunEnd());
  Seen last = RunInstall();
  ASSERT_EQ(last.id, UM_FINISHED) << WideToUtf8(last.name);
  ASSERT_TRUE(service().EndRuns(60000));
  EXPECT_EQ(TempEntries(), before) << "after a finished run";
}

// Keys and versions name the package files: whatever the server writes there, the files stay in
// the temporary directory, and a key of which no name can be made drops its module.
TEST_F(EngineTest, PackageFilesOfHostileKeysStayInTheTemporaryDirectory) {
  StartRepository();
  WriteDevConfig();
  EditManifest([](Json::Value& manifest) {
    Json::Value game;
    for (const auto& e : manifest) {
      if (e["appPath"].asString() == "GameCenter") game = e;
    }
    const std::pair<const char*, const char*> keys[] = {
        {"../X", "1"}, {"..\\X", "2"}, {"", "../X"}, {"..", "3"}};
    for (const auto& [key, version] : keys) {
      Json::Value e = game;
      e["appPath"] = key;
      e["widgetver"] = version;
      manifest.append(e);
    }
  });
  Initialize();
  const fs::path temp = HostPath(platform::TempDirectory());
  auto beside_temp = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.parent_path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  };
  const std::set<std::string> before = beside_temp();
  ASSERT_EQ(RequestManifest(), 1);
  EXPECT_EQ(beside_temp(), before);
  // Directly in this process's own folder of the temporary directory.
  const fs::path run_folder = HostPath(RunTempDirectory());
  for (const ModuleInfo& m : service().Catalogue().modules()) {
    SCOPED_TRACE(WideToUtf8(m.appPath) + " " + WideToUtf8(m.packagePath));
    EXPECT_TRUE(fs::equivalent(fs::path(HostPath(m.packagePath)).parent_path(), run_folder));
  }
  EXPECT_EQ(service().Catalogue().size(), 13u);  // the 10 of the demo, 3 of the 4 added
}

// One query after another, each stalled query cost its full time; several go at once now, with
// the same answers.
TEST_F(EngineTest, TheSizeQueriesOfAManifestRunSeveralAtATime) {
  StartRepository();
  WriteDevConfig();
  std::vector<std::string> packages;
  EditManifest([&](Json::Value& manifest) { packages = PackagePaths(manifest); });
  ASSERT_EQ(packages.size(), 10u);
  for (const auto& path : packages) ASSERT_TRUE(server_->SetFault(path, "delay_ms=1000"));
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  ASSERT_EQ(service().Catalogue().size(), 10u);
  for (const ModuleInfo& m : service().Catalogue().modules()) {
    const std::string url = WideToUtf8(m.downLoadUrl);
    EXPECT_EQ(m.packageSize, int64_t(fs::file_size(repo_dir_ + url.substr(url.find("/install/")))))
        << url;
  }
  int most = 0;
  for (const ServedRequest& r : server_->Requests()) {
    if (r.method == "HEAD") most = std::max(most, r.in_flight);
  }
  EXPECT_GE(most, 2) << "the size queries went one after another";
  EXPECT_LE(most, 4) << "more size queries at once than the bound";
}

// Servers that never answer the size queries cannot hold the manifest request: it fails at
// the queries' deadline, and the diagnostics name the host.
TEST_F(EngineTest, StalledSizeQueriesFailTheManifestAtTheirDeadline) {
  StartRepository();
  WriteDevConfig();
  std::vector<std::string> packages;
  EditManifest([&](Json::Value& manifest) { packages = PackagePaths(manifest); });
  for (const auto& path : packages) ASSERT_TRUE(server_->SetFault(path, "delay_ms=300000"));
  TransferSettings settings = GetTransferSettings();
  settings.size_queries_seconds = 2;
  SetTransferSettings(settings);
  Initialize();
  testing::internal::CaptureStderr();
  const int64_t ready = RequestManifest();
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ready, 0);
  EXPECT_TRUE(service().Catalogue().empty());
  EXPECT_NE(messages.find("not answered by 127.0.0.1:" + std::to_string(server_->port())),
            std::string::npos)
      << messages;
}

// A package body that goes on past the size its query answered stops there (it used to be
// taken whole, here 8 MB, and thrown away by the md5 check): the partial file holds the
// package's bytes and no byte more, so the retry finds it whole and fetches nothing again.
TEST_F(EngineTest, AnEndlessPackageBodyStopsAtItsSize) {
  StartRepository();
  WriteDevConfig();
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  ChooseEverything();
  const std::string package = "/install/packages/GameCenter-1.0.2.7z";
  ASSERT_TRUE(server_->SetFault(package, "endless=8000000", 1));
  Seen failed = RunInstall();
  ASSERT_EQ(failed.id, UM_DOWNLOAD_PROGRESS);
  EXPECT_EQ(WideToUtf8(failed.name), "GameCenter");
  ASSERT_TRUE(WaitForRunEnd());
  const ModuleInfo game = service().FindModule(u"GameCenter");
  EXPECT_EQ(GetFileSize64(game.packagePath + u".temp"), game.packageSize);

  ASSERT_TRUE(server_->Reset());
  Seen last = RunInstall();
  ASSERT_EQ(last.id, UM_FINISHED) << WideToUtf8(last.name);
  EXPECT_TRUE(FileExists(install_dir_ + u"\\GameCenter\\GameCenter.exe"));
  std::vector<std::string> ranges;
  for (const ServedRequest& r : server_->Requests()) {
    if (r.path == package) ranges.push_back(r.range);
  }
  EXPECT_EQ(ranges, std::vector<std::string>{"bytes=" + std::to_string(game.packageSize) + "-"});
}

// Icons and configuration files are held in memory: one that goes on stops at its cap, an icon
// is then left out and a configuration file fails its module's step.
TEST_F(EngineTest, AnEndlessIconOrConfigurationFileStopsAtItsCap) {
  StartRepository();
  WriteDevConfig();
  ASSERT_TRUE(server_->SetFault("/install/icons/GameCenter.png", "endless=16000000"));
  ASSERT_TRUE(server_->SetFault("/install/config/wallpaper.kive", "endless=16000000"));
  Initialize();
  ASSERT_EQ(RequestManifest(), 1);
  EXPECT_EQ(service().FindModule(u"GameCenter").iconImage.size(), 0u);
  EXPECT_FALSE(service().FindModule(u"WallPaper").iconImage.empty());
  ChooseEverything();
  Seen failed = RunInstall();
  EXPECT_EQ(failed.id, UM_DOWNLOAD_PROGRESS);
  EXPECT_EQ(WideToUtf8(failed.name), "WallPaper");
  EXPECT_FALSE(FileExists(data_dir_ + u"\\wallpaper.kive"));
  EXPECT_TRUE(WaitForRunEnd());
}

}  // namespace
}  // namespace kivelo::test
