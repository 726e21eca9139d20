#include "engine/manifest_format.h"

#include <json/reader.h>
#include <json/value.h>

#include <cstdio>
#include <limits>
#include <set>

#include "util/digest.h"
#include "util/safe_name.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

// Text keys: a string gives its characters, an integral number within 32 bits its decimal
// text, anything else the empty text.
std::u16string Text(const Json::Value& element, const char* key) {
  const Json::Value& v = element[key];
  if (v.isString()) return Utf8ToWide(v.asString());
  if (v.isInt()) return Utf8ToWide(std::to_string(v.asInt()));
  return {};
}

// Size keys: an integral 32-bit number, or a string's leading decimal number in 64 bits.
int64_t Size(const Json::Value& element, const char* key) {
  const Json::Value& v = element[key];
  if (v.isInt()) return v.asInt();
  if (v.isString()) return LeadingInt64(std::string_view(v.asString()));
  return 0;
}

bool Flag(const Json::Value& element, const char* key) { return Text(element, key) == u"1"; }

class RecordBuilder {
 public:
  RecordBuilder(ManifestRecordSteps& steps, ModuleList* out) : steps_(steps), out_(out) {}

  // Appends the element's records, without their package sizes (SizeAll asks them).
  void Build(const Json::Value& e) {
    ModuleInfo m;
    m.appPath = Text(e, "appPath");
    if (Unnameable(m.appPath) || Duplicate(m.appPath)) return;
    m.id = Text(e, "id");
    m.widgetver = Text(e, "widgetver");
    m.name = Text(e, "name");
    m.desc = Text(e, "desc");
    m.md5 = Text(e, "md5");
    m.sha256 = Text(e, "sha256");
    m.isArchive = m.appPath != u"AndroidSimulator";
    const bool main = m.appPath == u"Main";
    m.selected = m.mandatory = main || Flag(e, "isForceDownLoad");
    m.unzipSize = Size(e, "unzipSize");
    m.secondAppNames = SplitText(Text(e, "secondAppName"), u",");
    m.thirdAppNames = SplitText(Text(e, "thirdAppName"), u",");
    m.isRelation = Flag(e, "isRelation");
    m.relationAssemblyId = Text(e, "relationAssemblyId");
    m.downLoadUrl = Map(Text(e, "downLoadUrl"), true);
    m.smallEnableImgUrl = Map(Text(e, "smallEnableImgUrl"), false);
    m.introduceVideoUrl = Map(Text(e, "introduceVideoUrl"), false);
    m.configUrl = Map(Text(e, "configUrl"), false);
    m.configSha256 = Text(e, "configSha256");
    if (main) {
      m.resourceUrl = Map(Text(e, "resourceUrl"), true);
      m.resourceSha256 = Text(e, "resourceSha256");
      Companion(e, u"Browser", "browserVer", "browserUnzipSize", "browserUrl", "browserSha256");
      Companion(e, u"Launch", "launchVer", "launchUnzipSize", "launchUrl", "launchSha256");
    }
    if (m.appPath == u"WallPaper") {
      m.defaultPaperUrl = Map(Text(e, "defaultPaperUrl"), true);
      m.defaultPaperSha256 = Text(e, "defaultPaperSha256");
      m.defaultPaperUnzipSize = Size(e, "defaultPaperUnzipSize");
    } else if (m.appPath == u"Rainmeter") {
      m.defaultSkinUrl = Map(Text(e, "defaultPaperUrl"), true);
      m.defaultSkinSha256 = Text(e, "defaultPaperSha256");
      m.defaultSkinUnzipSize = Size(e, "defaultPaperUnzipSize");
    }
    out_->Append(std::move(m));
  }

  // The icons of every record that names one, in record order (which is manifest order).
  void FetchIcons() {
    for (ModuleInfo& m : out_->modules()) {
      if (!m.smallEnableImgUrl.empty()) m.iconImage = steps_.FetchIcon(m.smallEnableImgUrl);
    }
  }

  // The package sizes of every record, asked at once; false when one answered 0 online.
  bool SizeAll() {
    std::vector<std::u16string> urls;
    for (const ModuleInfo& m : out_->modules()) urls.push_back(m.downLoadUrl);
    const std::vector<int64_t> sizes = steps_.PackageSizes(urls);
    for (size_t i = 0; i < urls.size(); ++i) {
      ModuleInfo& m = out_->modules()[i];
      m.packageSize = i < sizes.size() ? sizes[i] : 0;
      if (m.packageSize == 0 && steps_.Mode() == InstallMode::kOnline) {
        std::fprintf(stderr, "kivelo manifest: size query for %s answered 0\n",
                     WideToUtf8(m.downLoadUrl).c_str());
        return false;
      }
    }
    return true;
  }

 private:
  // "Browser" and "Launch" come from keys of the "Main" element.
  void Companion(const Json::Value& e, std::u16string app_path, const char* ver_key,
                 const char* size_key, const char* url_key, const char* sha_key) {
    if (Duplicate(app_path)) return;
    ModuleInfo c;
    c.isArchive = c.selected = c.mandatory = true;
    c.appPath = std::move(app_path);
    c.widgetver = Text(e, ver_key);
    c.unzipSize = Size(e, size_key);
    c.downLoadUrl = Map(Text(e, url_key), true);
    c.sha256 = Text(e, sha_key);
    out_->Append(std::move(c));
  }

  // Package files are named after the key: one of which no file name can be made (only dots
  // and blanks, such as "..") drops its element. An empty key stays (a null element reads as
  // one).
  static bool Unnameable(const std::u16string& app_path) {
    if (app_path.empty() || SafeFileName(app_path)) return false;
    std::fprintf(stderr, "kivelo manifest: module key \"%s\" names no file; dropped\n",
                 WideToUtf8(app_path).c_str());
    return true;
  }

  // The key names a module everywhere (placement, progress): a second record with a key that
  // is taken would never count as placed. The first one wins.
  bool Duplicate(const std::u16string& app_path) {
    if (keys_.insert(app_path).second) return false;
    std::fprintf(stderr, "kivelo manifest: a second module \"%s\"; dropped\n",
                 WideToUtf8(app_path).c_str());
    return true;
  }

  // In embedded mode URLs name files of the unpacked package; `always` maps empty ones too.
  std::u16string Map(std::u16string url, bool always) {
    if (steps_.Mode() != InstallMode::kEmbedded || (url.empty() && !always)) return url;
    return MapEmbeddedUrl(steps_.UnpackDir(), url);
  }

  ManifestRecordSteps& steps_;
  ModuleList* out_;
  std::set<std::u16string> keys_;
};

// The element and field caps of manifest_format.h; one diagnostic line names the one passed.
bool WithinCaps(const Json::Value& root) {
  if (!root.isArray()) return true;
  if (root.size() > kMaxManifestElements) {
    std::fprintf(stderr, "kivelo manifest: %u elements, more than the %zu allowed\n", root.size(),
                 kMaxManifestElements);
    return false;
  }
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    if (!root[i].isObject()) continue;
    for (const auto& name : root[i].getMemberNames()) {
      const Json::Value& v = root[i][name];
      if (v.isString() && v.asString().size() > kMaxManifestFieldBytes) {
        std::fprintf(stderr, "kivelo manifest: element %u: \"%.40s\" longer than %zu bytes\n", i,
                     name.c_str(), kMaxManifestFieldBytes);
        return false;
      }
    }
  }
  return true;
}

// With digests required, every file a record names (its package, configuration file and
// archives) must come with a SHA-256; one diagnostic line names the first that does not.
bool EveryFileHasADigest(const ModuleList& list) {
  for (const ModuleInfo& m : list.modules()) {
    const std::pair<const std::u16string*, const std::u16string*> files[] = {
        {&m.downLoadUrl, &m.sha256},
        {&m.configUrl, &m.configSha256},
        {&m.resourceUrl, &m.resourceSha256},
        {&m.defaultPaperUrl, &m.defaultPaperSha256},
        {&m.defaultSkinUrl, &m.defaultSkinSha256},
    };
    for (const auto& [url, digest] : files) {
      if (url->empty() || IsSha256Hex(*digest)) continue;
      std::fprintf(stderr, "kivelo manifest: %s: %s has no sha256\n", WideToUtf8(m.appPath).c_str(),
                   WideToUtf8(*url).c_str());
      return false;
    }
  }
  return true;
}

// Only a download needs a local file, and only once the whole list stands: a failed or
// embedded request leaves no empty files behind.
void GivePackagePaths(ManifestRecordSteps& steps, ModuleList* out) {
  if (steps.Mode() != InstallMode::kOnline) return;
  // Key and version come from the manifest: "../X" must not name a file beside the temporary
  // directory. A pair of which no name can be made gives a name of digits only.
  for (ModuleInfo& m : out->modules()) {
    m.packagePath = steps.NewPackagePath(SafeFileName(m.appPath + m.widgetver).value_or(u""));
  }
}

}  // namespace

std::vector<int64_t> ManifestRecordSteps::PackageSizes(const std::vector<std::u16string>& urls) {
  std::vector<int64_t> sizes;
  sizes.reserve(urls.size());
  for (const auto& url : urls) sizes.push_back(PackageSize(url));
  return sizes;
}

std::u16string MapEmbeddedUrl(std::u16string_view unpack_dir, std::u16string_view url) {
  size_t slash = url.rfind(u'/');
  std::u16string_view name = slash == std::u16string_view::npos ? url : url.substr(slash + 1);
  if (!name.empty() && !IsSafeFileName(name)) {
    std::fprintf(stderr, "kivelo manifest: %s names no file of the package\n",
                 WideToUtf8(url).c_str());
    return {};
  }
  return AddBackslash(unpack_dir) + std::u16string(name);
}

ManifestResult BuildModuleList(std::string_view text, ManifestRecordSteps& steps, ModuleList* out,
                               bool require_digests) {
  *out = ModuleList();
  if (text.size() > kMaxManifestBytes) {  // not even parsed
    std::fprintf(stderr, "kivelo manifest: %zu bytes, more than the %zu allowed\n", text.size(),
                 kMaxManifestBytes);
    return ManifestResult::kOverCap;
  }
  Json::Value root;
  Json::Reader reader;
  bool parsed = false;
  try {
    parsed = reader.parse(text.data(), text.data() + text.size(), root, false);
  } catch (const std::exception& e) {  // nesting deeper than the reader allows
    std::fprintf(stderr, "kivelo manifest: %s\n", e.what());
  }
  if (!parsed) {
    std::fprintf(stderr, "kivelo manifest: not JSON: %s\n",
                 reader.getFormattedErrorMessages().c_str());
    return ManifestResult::kNotJson;
  }
  if (root.isObject()) {
    std::fprintf(stderr, "kivelo manifest: the root is an object, not a module array\n");
    return ManifestResult::kObjectRoot;
  }
  if (!WithinCaps(root)) return ManifestResult::kOverCap;
  if (!root.isArray()) return ManifestResult::kOk;
  RecordBuilder builder(steps, out);
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    const Json::Value& element = root[i];
    if (!element.isObject() && !element.isNull()) {
      std::fprintf(stderr, "kivelo manifest: element %u is not an object; skipped\n", i);
      continue;
    }
    builder.Build(element);
  }
  // Before any icon or size query: a manifest refused for this asks nothing more of the server.
  if (require_digests && !EveryFileHasADigest(*out)) {
    *out = ModuleList();
    return ManifestResult::kNoDigest;
  }
  builder.FetchIcons();
  if (!builder.SizeAll()) {
    *out = ModuleList();
    return ManifestResult::kSizeQueryFailed;
  }
  GivePackagePaths(steps, out);
  out->SortById();
  return ManifestResult::kOk;
}

}  // namespace kivelo
