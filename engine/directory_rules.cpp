#include "engine/directory_rules.h"

#include <iterator>
#include <limits>

#include "system/earlier_installation.h"
#include "util/file_util.h"
#include "util/path_check.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr int64_t kGiB = int64_t(1) << 30;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Every rule of a directory kind, in one row: adding a kind is adding a row (and its value to
// DirectoryKind, in the same order).
struct DirectoryRule {
  DirectoryKind kind;
  std::u16string_view folder_name;
  std::u16string InstalledProductInfo::*recorded;  // the earlier installation's directory
  std::u16string (*suggestion)();                  // the start value without one
  int64_t (*required_bytes)(const InstallService&);
  bool (*asked)(const InstallService&);
};

constexpr DirectoryRule kRules[] = {
    {DirectoryKind::kInstall, u"Kivelo", &InstalledProductInfo::installDir,
     [] { return AddBackslash(AppDataDir()) + u"Kivelo"; },
     [](const InstallService& s) { return InstallDirBytes(s.Catalogue()); },
     [](const InstallService&) { return true; }},
    {DirectoryKind::kResource, u"KiveloResource", &InstalledProductInfo::resourceDir,
     DefaultResourceDir, [](const InstallService&) { return kResourceDirBytes; },
     [](const InstallService& s) { return s.IsWallPaperSelected(); }},
    {DirectoryKind::kGame, u"KiveloGame", &InstalledProductInfo::gameDir, DefaultGameDir,
     [](const InstallService& s) { return GameDirBytes(s.GameCenterUnzipSize()); },
     [](const InstallService& s) { return !GameDirRecorded(s) && s.IsGameCenterSelected(); }},
};

constexpr bool RowsFollowTheKinds() {
  for (size_t i = 0; i < std::size(kRules); ++i) {
    if (static_cast<size_t>(kRules[i].kind) != i) return false;
  }
  return std::size(kRules) == static_cast<size_t>(DirectoryKind::kGame) + 1;
}
static_assert(RowsFollowTheKinds(), "one row per DirectoryKind, in its order");

const DirectoryRule& RuleOf(DirectoryKind kind) { return kRules[static_cast<size_t>(kind)]; }

}  // namespace

std::u16string_view DirectoryFolderName(DirectoryKind kind) { return RuleOf(kind).folder_name; }

bool HasEarlierInstallation(const InstallService& service) {
  return LeadingVersionNumber(service.PreviousVersion()) != 0;
}

bool GameDirRecorded(const InstallService& service) {
  // A recorded but empty path counts as none, so the game directory can then still be asked for.
  return HasEarlierInstallation(service) && !service.PriorInstall().gameDir.empty();
}

std::u16string StartDirectory(const InstallService& service, DirectoryKind kind) {
  const DirectoryRule& rule = RuleOf(kind);
  const std::u16string& previous = service.PriorInstall().*rule.recorded;
  if (HasEarlierInstallation(service) && !previous.empty()) return previous;
  std::u16string suggestion = rule.suggestion();
  if (!suggestion.empty()) CreateDirectoryTree(suggestion);
  return suggestion;
}

int64_t InstallDirBytes(const ModuleList& modules) {
  int64_t total = 0;
  for (const ModuleInfo& m : modules.modules()) {
    if (m.selected) total = SaturatingAdd(total, m.isArchive ? m.unzipSize : m.packageSize);
  }
  return total;
}

int64_t GameDirBytes(int64_t g) {
  // Whole GiB rounded down (towards minus infinity, should a size ever be negative).
  int64_t whole = g / kGiB - (g % kGiB < 0 ? 1 : 0);
  // kMax / kGiB is 8589934591, so the largest count let through is 8589934586, and with five more
  // GiB the product below still fits. The test has to precede the multiplication, because signed
  // overflow is undefined.
  if (whole > kMax / kGiB - 5) return kMax;
  // 2.5 GiB gives whole = 2 and so 3 + 4 = 7 GiB; a size of 0 gives 5 GiB.
  return (whole + 1) * kGiB + 4 * kGiB;
}

int64_t RequiredBytes(const InstallService& service, DirectoryKind kind) {
  return RuleOf(kind).required_bytes(service);
}

std::u16string CheckDirectory(std::u16string_view dir, int64_t required_bytes) {
  // The limit works out at 259 - 65 = 194: a path of 194 characters goes on to CheckTargetPath,
  // one of 195 is refused.
  if (dir.size() > kMaxDirectoryLength) return kPathTooLongMessage;
  const PathCheck code = CheckTargetPath(dir, required_bytes);
  return code == PathCheck::kOk ? u"" : PathCheckMessage(code, required_bytes);
}

bool IsDirectoryAsked(const InstallService& service, DirectoryKind kind) {
  return RuleOf(kind).asked(service);
}

std::u16string ApplyBrowseRule(DirectoryKind kind, std::u16string_view picked) {
  const std::u16string_view folder = DirectoryFolderName(kind);
  const size_t slash = picked.rfind(u'\\');
  // Without a backslash the whole text is compared; a trailing one leaves `last` empty, so the
  // folder name is appended.
  const std::u16string_view last =
      slash == std::u16string_view::npos ? picked : picked.substr(slash + 1);
  if (last == folder) return std::u16string(picked);
  std::u16string result(picked);
  if (result.empty() || result.back() != u'\\') result += u'\\';
  result += folder;
  return result;
}

}  // namespace kivelo
