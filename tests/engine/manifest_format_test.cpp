/*
 * Drives BuildModuleList with small JSON manifests and checks both the resulting ModuleList and
 * the outside work it asked for. FakeSteps replaces icon fetches, size queries and package file
 * creation, and writes them to one shared log, so tests can check their order and, after a
 * rejected manifest, their absence. Build runs a whole manifest and One a single element. The
 * tests go from value conversion and field mapping through sorting, companions and failure results
 * to embedded paths, file names, repeated keys and caps.
 */
#include "engine/manifest_format.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <map>

#include "util/text_util.h"

namespace kivelo {
namespace {

// Records every outside step, answers sizes from a table (default 100).
class FakeSteps : public ManifestRecordSteps {
 public:
  explicit FakeSteps(InstallMode mode = InstallMode::kOnline) : mode_(mode) {}
  InstallMode Mode() const override { return mode_; }
  std::u16string UnpackDir() const override { return u"C:\\tmp\\unpack"; }
  std::u16string NewPackagePath(std::u16string_view prefix) override {
    log.push_back("file " + WideToUtf8(prefix));
    return u"C:\\tmp\\" + std::u16string(prefix) + u".TMP";
  }
  ByteBuffer FetchIcon(std::u16string_view url) override {
    log.push_back("icon " + WideToUtf8(url));
    return {'P', 'N', 'G'};
  }
  // Looks the URL up exactly as asked, so in embedded mode the table key must be the mapped path.
  // An unlisted URL has size 100; tests enter 0 for a failed query and -1 for an unknown size.
  int64_t PackageSize(std::u16string_view url) override {
    log.push_back("size " + WideToUtf8(url));
    auto it = sizes.find(WideToUtf8(url));
    return it == sizes.end() ? 100 : it->second;
  }

  std::vector<std::string> log;
  std::map<std::string, int64_t> sizes;

 private:
  InstallMode mode_;
};

ModuleList Build(const std::string& text, FakeSteps& steps,
                 ManifestResult expect = ManifestResult::kOk) {
  ModuleList list;
  EXPECT_EQ(BuildModuleList(text, steps, &list), expect) << text;
  return list;
}

// Index 0 is read only when a record exists: EXPECT_EQ does not stop the function, and ASSERT_EQ
// would not compile in one that returns a value.
ModuleInfo One(const std::string& element) {
  FakeSteps steps;
  ModuleList list = Build("[" + element + "]", steps);
  EXPECT_EQ(list.size(), 1u) << element;
  return list.empty() ? ModuleInfo() : list.modules()[0];
}

TEST(ManifestFormatTest, ValuesAreCoercedByKind) {
  struct Case {
    const char* json;
    std::u16string text;
    int64_t size;
    bool flag;
  };
  // Text keeps strings as they are and accepts whole numbers within signed 32 bits, so 1.0 reads
  // as 1 while 1.5, booleans and the bare 3000000000 give nothing. A size also takes the leading
  // digits of a string: blanks are skipped, so "  12MB" is 12, and the quoted 3000000000 fits
  // because sizes have 64 bits. A flag is set by 1 in number or string form; true and 2 leave it
  // clear.
  const Case cases[] = {
      {"\"abc\"", u"abc", 0, false},
      {"\"1\"", u"1", 1, true},
      {"1", u"1", 1, true},
      {"1.0", u"1", 1, true},
      {"true", u"", 0, false},
      {"\"true\"", u"true", 0, false},
      {"2", u"2", 2, false},
      {"-5", u"-5", -5, false},
      {"1.5", u"", 0, false},
      {"null", u"", 0, false},
      {"[1]", u"", 0, false},
      {"{}", u"", 0, false},
      {"2147483647", u"2147483647", 2147483647, false},
      {"3000000000", u"", 0, false},
      {"\"3000000000\"", u"3000000000", 3000000000LL, false},
      {"\"  12MB\"", u"  12MB", 12, false},
      {"\"中文\"", u"中文", 0, false},
  };
  for (const auto& c : cases) {
    std::string v = c.json;
    // The raw JSON goes in unquoted, so a case supplies its own quotes, and one element tests a
    // text, a size and two flag keys at once. isForceDownLoad drives both selected and mandatory.
    ModuleInfo m = One("{\"appPath\":\"X\",\"name\":" + v + ",\"unzipSize\":" + v +
                       ",\"isForceDownLoad\":" + v + ",\"isRelation\":" + v + "}");
    EXPECT_EQ(m.name, c.text) << v;
    EXPECT_EQ(m.unzipSize, c.size) << v;
    EXPECT_EQ(m.selected, c.flag) << v;
    EXPECT_EQ(m.mandatory, c.flag) << v;
    EXPECT_EQ(m.isRelation, c.flag) << v;
  }
}

TEST(ManifestFormatTest, ElementKeysBecomeRecordFields) {
  ModuleInfo m = One(R"({"appPath":"KiveloBrowser","id":"7","widgetver":"3.1","name":"浏览器",
      "desc":"d","md5":"abc","secondAppName":"KiveloBrowser.exe,,helper.exe,","thirdAppName":"",
      "relationAssemblyId":"9","downLoadUrl":"http://h/p.7z","smallEnableImgUrl":"http://h/i.png",
      "introduceVideoUrl":"v","configUrl":"http://h/c.kive","extra":{"ignored":1}})");
  EXPECT_TRUE(m.isArchive);
  EXPECT_FALSE(m.selected);
  EXPECT_EQ(m.id, u"7");
  EXPECT_EQ(m.widgetver, u"3.1");
  EXPECT_EQ(m.name, u"浏览器");
  EXPECT_EQ(m.md5, u"abc");
  // The text is split at commas. The empty part between two commas is kept, but a comma at the end
  // adds no further entry, so this text gives three names; an empty text gives an empty list.
  EXPECT_EQ(m.secondAppNames,
            (std::vector<std::u16string>{u"KiveloBrowser.exe", u"", u"helper.exe"}));
  EXPECT_TRUE(m.thirdAppNames.empty());
  EXPECT_EQ(m.relationAssemblyId, u"9");
  EXPECT_EQ(m.configUrl, u"http://h/c.kive");
  EXPECT_EQ(m.iconImage, (ByteBuffer{'P', 'N', 'G'}));
  EXPECT_EQ(m.packageSize, 100);
  EXPECT_EQ(m.packagePath, u"C:\\tmp\\KiveloBrowser3.1.TMP");

  ModuleInfo android = One(R"({"appPath":"AndroidSimulator"})");
  EXPECT_FALSE(android.isArchive);
  ModuleInfo empty = One("{}");
  EXPECT_TRUE(empty.isArchive);
  EXPECT_EQ(empty.appPath, u"");
  ModuleInfo from_null = One("null");
  EXPECT_TRUE(from_null.isArchive);

  // The same two JSON keys land in different fields depending on appPath: the paper fields for
  // WallPaper, the skin fields for Rainmeter. The size is accepted as a string or a number.
  ModuleInfo wall = One(
      R"({"appPath":"WallPaper","defaultPaperUrl":"http://h/w.7z","defaultPaperUnzipSize":"5"})");
  EXPECT_EQ(wall.defaultPaperUrl, u"http://h/w.7z");
  EXPECT_EQ(wall.defaultPaperUnzipSize, 5);
  EXPECT_TRUE(wall.defaultSkinUrl.empty());
  ModuleInfo rain =
      One(R"({"appPath":"Rainmeter","defaultPaperUrl":"http://h/s.7z","defaultPaperUnzipSize":6})");
  EXPECT_EQ(rain.defaultSkinUrl, u"http://h/s.7z");
  EXPECT_EQ(rain.defaultSkinUnzipSize, 6);
  EXPECT_TRUE(rain.defaultPaperUrl.empty());
}

TEST(ManifestFormatTest, MainYieldsBrowserAndLaunchAndTheOrderFollowsIds) {
  FakeSteps steps;
  ModuleList list = Build(R"([
      {"appPath":"A","id":"10","downLoadUrl":"a"},
      {"appPath":"Main","id":"2","widgetver":"2.0.7","isForceDownLoad":0,"downLoadUrl":"m",
       "resourceUrl":"r","browserVer":"9","browserUnzipSize":"11","browserUrl":"b",
       "launchVer":"8","launchUnzipSize":12,"launchUrl":"l","smallEnableImgUrl":"mi"},
      {"appPath":"C","id":"","downLoadUrl":"c"},
      {"appPath":"D","id":"x","downLoadUrl":"d"},
      {"appPath":"Main","id":"3","downLoadUrl":"m2"}
      /* comments are accepted */ ])",
                          steps);
  // Sorting is by the numeric value of id, so 10 comes after 2. An empty or non-numeric id counts
  // as 0, and ties keep the order in which the records were built: Browser and Launch from Main,
  // then C and D.
  std::vector<std::u16string> order;
  for (const auto& m : list.modules()) order.push_back(m.appPath);
  // The second "Main" is dropped (a repeated key), and with it its companions.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"Browser", u"Launch", u"C", u"D", u"Main", u"A"}));
  const ModuleInfo& browser = list.modules()[0];
  EXPECT_TRUE(browser.selected && browser.mandatory && browser.isArchive);
  EXPECT_EQ(browser.widgetver, u"9");
  EXPECT_EQ(browser.unzipSize, 11);
  EXPECT_EQ(browser.downLoadUrl, u"b");
  // Companions take their version, size and URL from Main's browser and launch keys but do not
  // inherit its id, which is why they sort ahead of it.
  EXPECT_TRUE(browser.id.empty() && browser.name.empty());
  EXPECT_EQ(list.modules()[1].unzipSize, 12);
  ModuleInfo main = list.FindModule(u"Main");
  EXPECT_TRUE(main.selected && main.mandatory);  // whatever isForceDownLoad says
  EXPECT_EQ(main.resourceUrl, u"r");
  EXPECT_EQ(list.MainVersion(), u"2.0.7");
  // The outside steps: icons while the records are built, then the size queries in record
  // order (companions before their "Main"), and the package files last, one per record kept,
  // once the whole list stands.
  EXPECT_EQ(steps.log,
            (std::vector<std::string>{"icon mi", "size a", "size b", "size l", "size m", "size c",
                                      "size d", "file A", "file Browser9", "file Launch8",
                                      "file Main2.0.7", "file C", "file D"}));
}

TEST(ManifestFormatTest, RootAndElementKinds) {
  struct Case {
    const char* text;
    ManifestResult result;
    size_t modules;
  };
  // A root that is null or a scalar counts as an empty list, while an object root has its own
  // result. Within an array, an object and a null make records and other kinds are skipped, so the
  // six elements of the mixed case leave two.
  const Case cases[] = {
      {"[]", ManifestResult::kOk, 0},
      {"null", ManifestResult::kOk, 0},
      {"\"text\"", ManifestResult::kOk, 0},
      {"42", ManifestResult::kOk, 0},
      {"true", ManifestResult::kOk, 0},
      {"{\"appPath\":\"Main\"}", ManifestResult::kObjectRoot, 0},
      {"[1, \"s\", [], true, {\"appPath\":\"A\"}, null]", ManifestResult::kOk, 2},
      {"[{\"appPath\":", ManifestResult::kNotJson, 0},
      {"", ManifestResult::kNotJson, 0},
      {"<html>404</html>", ManifestResult::kNotJson, 0},
  };
  for (const auto& c : cases) {
    FakeSteps steps;
    EXPECT_EQ(Build(c.text, steps, c.result).size(), c.modules) << c.text;
  }
  // Nesting deep enough to exhaust a naive parser's stack is refused, not a crash.
  FakeSteps steps;
  Build(std::string(100000, '[') + std::string(100000, ']'), steps, ManifestResult::kNotJson);
}

TEST(ManifestFormatTest, ASizeOfZeroFailsTheRequestAndUnknownSizesPass) {
  FakeSteps steps;
  steps.sizes["b"] = 0;
  Build(R"([{"appPath":"A","downLoadUrl":"a"},{"appPath":"Main","browserUrl":"b"}])", steps,
        ManifestResult::kSizeQueryFailed);
  FakeSteps unknown;
  unknown.sizes["a"] = -1;
  ModuleList list = Build(R"([{"appPath":"A","downLoadUrl":"a"}])", unknown);
  EXPECT_EQ(list.FindModule(u"A").packageSize, -1);
}

TEST(ManifestFormatTest, EmbeddedModeMapsUrlsIntoTheUnpackDirectory) {
  FakeSteps steps(InstallMode::kEmbedded);
  steps.sizes["C:\\tmp\\unpack\\missing.7z"] = 0;  // a missing file is accepted here
  ModuleList list = Build(R"([{"appPath":"Main","downLoadUrl":"http://h/pkg/main.7z",
      "smallEnableImgUrl":"http://h/i/main.png","configUrl":"","resourceUrl":"",
      "browserUrl":"browser.7z","launchUrl":"http://h/x/"},
      {"appPath":"WallPaper","downLoadUrl":"http://h/missing.7z","defaultPaperUrl":"http://h/..",
       "introduceVideoUrl":"http://h/v\\..\\..\\evil"}])",
                          steps);
  ModuleInfo main = list.FindModule(u"Main");
  EXPECT_EQ(main.downLoadUrl, u"C:\\tmp\\unpack\\main.7z");
  EXPECT_EQ(main.smallEnableImgUrl, u"C:\\tmp\\unpack\\main.png");
  EXPECT_EQ(main.configUrl, u"");                     // empty stays empty
  EXPECT_EQ(main.resourceUrl, u"C:\\tmp\\unpack\\");  // mapped even when empty
  EXPECT_EQ(list.FindModule(u"Browser").downLoadUrl, u"C:\\tmp\\unpack\\browser.7z");
  EXPECT_EQ(list.FindModule(u"Launch").downLoadUrl, u"C:\\tmp\\unpack\\");
  ModuleInfo wall = list.FindModule(u"WallPaper");
  EXPECT_EQ(wall.packageSize, 0);
  EXPECT_EQ(wall.defaultPaperUrl, u"");    // ".." names no file of the package
  EXPECT_EQ(wall.introduceVideoUrl, u"");  // nor does a name with separators
}

// Package files are named after key and version, which the server chooses: the name never
// leaves the temporary directory nor names a device, and a key of which no name can be made
// drops its element.
TEST(ManifestFormatTest, PackageFileNamesAreSafeFileNames) {
  // In the joined prefix, slashes, backslashes and colons turn into underscores, leading and
  // trailing dots go, and double dots shrink to one, so X with /../../.. ends as X_._._ here. A
  // reserved device name gets an underscore in front. An empty key is allowed, but a key such as
  // .. that leaves nothing by itself drops the element, even though the version 1 could have
  // supplied a name.
  const struct {
    const char* key;
    const char* version;
    const char* prefix;  // nullptr: the element is dropped
  } cases[] = {
      {"Dock", "2.0.7", "Dock2.0.7"},
      {"../X", "1", "_X1"},
      {"..\\X", "", "_X"},
      {"", "../X", "_X"},
      {"X", "/../../..", "X_._._"},
      {"C:", "\\evil", "C__evil"},
      {"CON", "", "_CON"},
      {"", "", ""},
      {"..", "1", nullptr},
      {" . ", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.version);
    Json::Value element;
    element["appPath"] = c.key;
    element["widgetver"] = c.version;
    element["downLoadUrl"] = "u";
    Json::Value manifest(Json::arrayValue);
    manifest.append(element);
    FakeSteps steps;
    ModuleList list = Build(Json::FastWriter().write(manifest), steps);
    if (c.prefix == nullptr) {
      EXPECT_TRUE(list.empty());
      EXPECT_TRUE(steps.log.empty()) << steps.log[0];
      continue;
    }
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.modules()[0].appPath, Utf8ToWide(c.key));  // the key itself stays
    EXPECT_EQ(steps.log.back(), "file " + std::string(c.prefix));
  }
}

// A key names one module everywhere: a second record with it would never count as placed.
TEST(ManifestFormatTest, ARepeatedModuleKeyIsDroppedAndTheFirstWins) {
  struct Case {
    const char* json;
    std::vector<std::u16string> keys;  // in list order
    std::u16string kept_version;       // widgetver of the first key's record
  };
  // The first Dock stays although the second has the smaller id, because duplicates are judged in
  // manifest order. In the last case only the companion whose key is taken is left out: Main still
  // brings Browser.
  const Case cases[] = {
      {R"([{"appPath":"Dock","id":"3","widgetver":"1"},{"appPath":"Dock","id":"2","widgetver":"2"}])",
       {u"Dock"},
       u"1"},
      // "Browser" and "Launch" come with "Main": an element of that name after it is dropped,
      // one before it wins over Main's.
      {R"([{"appPath":"Main","id":"1","browserVer":"b","launchVer":"l"},
          {"appPath":"Browser","id":"1","widgetver":"x"}])",
       {u"Browser", u"Main", u"Launch"},
       u"b"},
      {R"([{"appPath":"Launch","id":"0","widgetver":"own"},
          {"appPath":"Main","id":"1","browserVer":"b","launchVer":"l"}])",
       {u"Launch", u"Main", u"Browser"},
       u"own"},
  };
  for (const auto& c : cases) {
    FakeSteps steps;
    ModuleList list = Build(c.json, steps);
    std::vector<std::u16string> keys;
    for (const auto& m : list.modules()) keys.push_back(m.appPath);
    // Both sides are sorted, so this compares which keys remain and not their order. The unsorted
    // front of c.keys then names the record whose version is checked.
    std::vector<std::u16string> sorted_keys = keys, sorted_want = c.keys;
    std::sort(sorted_keys.begin(), sorted_keys.end());
    std::sort(sorted_want.begin(), sorted_want.end());
    EXPECT_EQ(sorted_keys, sorted_want) << c.json;
    EXPECT_EQ(list.FindModule(c.keys.front()).widgetver, c.kept_version) << c.json;
    // No package file is made for a dropped record.
    EXPECT_EQ(std::count_if(steps.log.begin(), steps.log.end(),
                            [](const std::string& l) { return l.starts_with("file "); }),
              std::ptrdiff_t(keys.size()))
        << c.json;
  }
}

// A manifest may be anything a server sends: its size, its element count and its fields are
// capped, and over a cap nothing outside the text is touched (no size query, no file).
TEST(ManifestFormatTest, CapsFailTheWholeManifestBeforeAnyOutsideStep) {
  // The elements share one key, so at the cap they collapse to a single record; the cap counts
  // elements as written, before duplicates are dropped.
  auto elements = [](size_t n) {
    std::string text = "[";
    for (size_t i = 0; i < n; ++i) text += std::string(i ? "," : "") + "{\"appPath\":\"A\"}";
    return text + "]";
  };
  auto field = [](const char* key, size_t n) {
    return "[{\"appPath\":\"A\",\"" + std::string(key) + "\":\"" + std::string(n, 'x') + "\"}]";
  };
  // Two bytes over the cap once the brackets are added, yet otherwise a valid empty array, so size
  // is the one reason to refuse it.
  std::string padded = "[" + std::string(kMaxManifestBytes, ' ') + "]";
  const struct {
    const char* name;
    std::string text;
    ManifestResult result;
  } cases[] = {
      {"elements at the cap", elements(kMaxManifestElements), ManifestResult::kOk},
      {"one element more", elements(kMaxManifestElements + 1), ManifestResult::kOverCap},
      {"field at the cap", field("desc", kMaxManifestFieldBytes), ManifestResult::kOk},
      {"field longer", field("desc", kMaxManifestFieldBytes + 1), ManifestResult::kOverCap},
      {"unread field longer", field("other", kMaxManifestFieldBytes + 1), ManifestResult::kOverCap},
      {"text larger", padded, ManifestResult::kOverCap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSteps steps;
    ModuleList list;
    EXPECT_EQ(BuildModuleList(c.text, steps, &list), c.result);
    if (c.result != ManifestResult::kOk) {
      EXPECT_TRUE(list.empty());
      EXPECT_TRUE(steps.log.empty()) << steps.log.size() << " steps, first " << steps.log[0];
    }
  }
}

// A package file is made only for a record that downloads (online mode) and only for a list
// that stands: a failed request or an embedded package leaves no empty files behind.
TEST(ManifestFormatTest, PackageFilesOnlyForADownloadingListThatStands) {
  const std::string text =
      R"([{"appPath":"A","downLoadUrl":"a"},{"appPath":"B","downLoadUrl":"b"}])";
  const struct {
    const char* name;
    InstallMode mode;
    int64_t size_of_b;
    ManifestResult result;
    size_t files;
  } cases[] = {
      {"online", InstallMode::kOnline, 100, ManifestResult::kOk, 2},
      {"online, size query fails", InstallMode::kOnline, 0, ManifestResult::kSizeQueryFailed, 0},
      {"embedded", InstallMode::kEmbedded, 100, ManifestResult::kOk, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSteps steps(c.mode);
    // Online mode asks for the size under the plain URL and embedded mode under the mapped path,
    // so the value is stored under both keys.
    steps.sizes["b"] = steps.sizes["C:\\tmp\\unpack\\b"] = c.size_of_b;
    ModuleList list = Build(text, steps, c.result);
    // The failed case expects no files even though a had a size, because files wait until the
    // queries for the whole list have succeeded.
    size_t files = 0;
    for (const auto& step : steps.log) files += step.starts_with("file ") ? 1 : 0;
    EXPECT_EQ(files, c.files);
    for (const auto& m : list.modules()) EXPECT_EQ(m.packagePath.empty(), c.files == 0);
  }
}

}  // namespace
}  // namespace kivelo
