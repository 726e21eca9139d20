/*
 * Checks the module list and the progress scale of the install engine against small hand-made
 * data. Catalogue() gives each scenario a fresh list, so selections and marks never leak between
 * them, and Selected() flattens a list to "appPath:id" strings because two records share the key
 * "Companion". Selection has to be set up first, since byte sums, reported ids and placed counts
 * depend on it. ProgressScale keeps state between calls, so the order of calls in its test is part
 * of what is checked.
 */
#include "engine/module_list.h"

#include <gtest/gtest.h>

#include <limits>

namespace kivelo {
namespace {

// A forced module starts out selected, even before an initial selection runs.
ModuleInfo Module(std::u16string app_path, std::u16string id, bool forced = false,
                  std::u16string related = u"") {
  ModuleInfo m;
  m.appPath = std::move(app_path);
  m.id = std::move(id);
  m.selected = m.mandatory = forced;
  m.relationAssemblyId = std::move(related);
  m.packageSize = 100;
  return m;
}

// Companion 5 points to Dock 6, Companion 7 has no relation, and Self names its own id. Order
// matters: lookup by key gives the first match, and expected selections are listed in this order.
ModuleList Catalogue() {
  ModuleInfo companion = Module(u"Companion", u"5", false, u"6");
  ModuleInfo relation = Module(u"Dock", u"6");
  relation.isRelation = true;
  return ModuleList({Module(u"Main", u"1", true), Module(u"WallPaper", u"2"),
                     Module(u"GameCenter", u"3"), Module(u"Rainmeter", u"4", true), companion,
                     relation, Module(u"Companion", u"7"), Module(u"Self", u"8", false, u"8")});
}

std::vector<std::u16string> Selected(const ModuleList& list) {
  std::vector<std::u16string> out;
  for (const auto& m : list.modules()) {
    if (m.selected) out.push_back(m.appPath + u":" + m.id);
  }
  return out;
}

TEST(ModuleListTest, SelectionFollowsTheRelatedModuleOneLevel) {
  ModuleList list = Catalogue();
  list.SetModuleSelected(u"Companion", true);
  EXPECT_TRUE(list.FindModule(u"Dock").selected);
  list.SetModuleSelected(u"Companion", false);
  EXPECT_FALSE(list.FindModule(u"Dock").selected);
  list.SetModuleSelected(u"Self", true);  // names itself: simply selected
  EXPECT_TRUE(list.FindModule(u"Self").selected);
  list.SetModuleSelected(u"Main", false);  // allowed; the list never offers Main
  EXPECT_FALSE(list.FindModule(u"Main").selected);
  // Deselecting clears only the selected flag; mandatory is a separate mark and survives.
  EXPECT_TRUE(list.FindModule(u"Main").mandatory);
  list.SetModuleSelected(u"main", true);  // keys are case-sensitive
  EXPECT_FALSE(list.FindModule(u"Main").selected);
  EXPECT_EQ(list.FindModule(u"nothing"), ModuleInfo());
}

TEST(ModuleListTest, InitialSelection) {
  using Names = std::vector<std::u16string>;
  const Names kProtected = {u"WallPaper", u"Companion", u"Dock"};
  struct Case {
    const char* what;
    InitialSelectionInputs in;
    Names selected;
    size_t size;
  };
  // Generation 1 ignores the GameCenter folder, while in generation 2 that folder is enough to
  // select the module. Both select Companion 7 as well as 5, whereas SetModuleSelected reaches
  // only the first record with a key.
  const Case cases[] = {
      {"no earlier installation",
       {0, kProtected, {u"GameCenter"}},
       {u"Main:1", u"WallPaper:2", u"Rainmeter:4"},
       8},
      {"generation 1 keeps the protected modules and their relations",
       {1, kProtected, {u"GameCenter"}},
       {u"Main:1", u"WallPaper:2", u"Rainmeter:4", u"Companion:5", u"Dock:6", u"Companion:7"},
       8},
      {"a later generation keeps the module folders found",
       {2, kProtected, {u"GameCenter", u"Companion", u"wallpaper"}},
       {u"Main:1", u"WallPaper:2", u"GameCenter:3", u"Rainmeter:4", u"Companion:5", u"Dock:6",
        u"Companion:7"},
       8},
      {"gold edition selects everything",
       {0, kProtected, {}, true},
       {u"Main:1", u"WallPaper:2", u"GameCenter:3", u"Rainmeter:4", u"Companion:5", u"Dock:6",
        u"Companion:7", u"Self:8"},
       8},
      {"mira edition removes the first Companion only",
       {0, kProtected, {}, false, true},
       {u"Main:1", u"WallPaper:2", u"Rainmeter:4"},
       7},
  };
  for (const auto& c : cases) {
    ModuleList list = Catalogue();
    list.ApplyInitialSelection(c.in);
    EXPECT_EQ(Selected(list), c.selected) << c.what;
    EXPECT_EQ(list.size(), c.size) << c.what;
  }
  ModuleList list = Catalogue();
  list.ApplyInitialSelection({2, kProtected, {u"GameCenter"}, false, true, u"D:\\Kivelo"});
  EXPECT_TRUE(list.FindModule(u"GameCenter").wasInstalled);
  // wasInstalled follows the folders found: WallPaper is protected here, yet stays false.
  EXPECT_FALSE(list.FindModule(u"WallPaper").wasInstalled);
  EXPECT_EQ(list.FindModule(u"Companion").id, u"7");
  for (const auto& m : list.modules()) EXPECT_EQ(m.installDir, u"D:\\Kivelo");
}

TEST(ModuleListTest, QueriesAndProgressArithmetic) {
  ModuleList list = Catalogue();
  // With no protected names or folders this selects Main, WallPaper and Rainmeter; the next two
  // calls add Companion 5 with Dock 6, and GameCenter, which makes six.
  list.ApplyInitialSelection({0, {}, {}});
  list.SetModuleSelected(u"Companion", true);
  list.SetModuleSelected(u"GameCenter", true);
  EXPECT_TRUE(list.IsWallPaperSelected());
  EXPECT_TRUE(list.IsGameCenterSelected());
  EXPECT_EQ(list.ReportModuleIds(), (std::vector<int32_t>{2, 3, 5}));  // not Main, Rainmeter, Dock

  list.SetDownloadedBytes(u"Main", 40);
  list.SetDownloadedBytes(u"WallPaper", 30);
  list.SetDownloadedBytes(u"Self", 999);  // not selected: not counted
  auto sums = list.SumDownloadBytes(u"Main");
  // Main's 40 bytes are left out of others, but its package still counts in total.
  EXPECT_EQ(sums.others, 30);
  EXPECT_EQ(sums.total, 6 * 100);

  EXPECT_FALSE(list.AllSelectedPlaced());
  EXPECT_FALSE(list.AllSelectedDownloaded(InstallMode::kOnline));
  // Embedded mode answers true with no download mark set; online mode needs the marks.
  EXPECT_TRUE(list.AllSelectedDownloaded(InstallMode::kEmbedded));
  for (const auto& m : list.modules()) {
    if (m.selected) {
      list.MarkPlaced(m.appPath);
      list.MarkDownloaded(m.appPath);
    }
  }
  // Two "Companion" records: marking by key reaches only the first.
  auto count = list.CountPlaced();
  EXPECT_EQ(count.selected, 6);
  EXPECT_EQ(count.placed, 6);
  EXPECT_TRUE(list.AllSelectedPlaced());
  EXPECT_TRUE(list.AllSelectedDownloaded(InstallMode::kOnline));
  EXPECT_TRUE(ModuleList().AllSelectedPlaced());
  EXPECT_EQ(ModuleList().GameCenterUnzipSize(), 0);
  EXPECT_EQ(ModuleList().MainVersion(), u"");
}

// Package lengths are whatever the server announces: the sums stop at the largest value
// instead of wrapping round to a small or negative total.
TEST(ModuleListTest, DownloadSumsOfHugeAnnouncedLengthsDoNotWrap) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  ModuleInfo a = Module(u"Main", u"1", true);
  ModuleInfo b = Module(u"WallPaper", u"2", true);
  ModuleInfo c = Module(u"Dock", u"3", true);
  // Wrapped to 64 bits, total would be kMax + kMax + 100 = 98 and others kMax + kMax = -2.
  a.packageSize = b.packageSize = kMax;
  b.downloadedBytes = c.downloadedBytes = kMax;
  ModuleList list({a, b, c});
  auto sums = list.SumDownloadBytes(u"Main");
  EXPECT_EQ(sums.total, kMax);
  EXPECT_EQ(sums.others, kMax);
}

}  // namespace
}  // namespace kivelo

#include "engine/progress_scale.h"

namespace kivelo {
namespace {

TEST(ProgressScaleTest, PhasesShareOneScale) {
  ProgressScale fresh;  // no migration: download 0-90, extraction 90-100
  EXPECT_EQ(fresh.OnExtractPercent(50, true), 50) << "before any download: the whole scale";
  EXPECT_EQ(fresh.OnDownload(true, 100), 90);
  EXPECT_EQ(fresh.OnExtractPercent(50, false), std::nullopt) << "not all downloads issued";
  // Once a download was seen, extraction fills the last tenth: 90 + 5.5, truncated to 95.
  EXPECT_EQ(fresh.OnExtractPercent(55, true), 95);
  EXPECT_EQ(fresh.OnExtractPercent(250, true), 100) << "capped";
  EXPECT_EQ(fresh.OnFinishing(), 100);

  // Migration takes the first tenth. Extraction without a download then spans 10 to 100, so 50
  // gives 10 + 45 = 55. Download spans 10 to 90, so 50 gives 10 + 40 = 50 and 99 gives 10 + 79.2,
  // cut to 89.
  ProgressScale migrating;
  EXPECT_EQ(migrating.OnMigrate(50), 5);
  EXPECT_EQ(migrating.OnMigrate(100), 10);
  EXPECT_EQ(migrating.OnExtractPercent(50, true), 55) << "after a migration without downloads";
  EXPECT_EQ(migrating.OnDownload(true, 50), 50);
  EXPECT_EQ(migrating.OnDownload(true, 99), 89);  // truncated
  EXPECT_EQ(migrating.OnDownload(false, 0), std::nullopt);
  EXPECT_TRUE(migrating.download_seen());
}

}  // namespace
}  // namespace kivelo
