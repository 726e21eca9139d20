/*
 * Works out, for each directory kind, the start value, the space needed, the verdict on a path and
 * the adjusted browse result. The functions keep no state of their own: they read the install
 * service's catalogue and its record of the earlier installation, so an answer can change once the
 * manifest arrives or a module is selected. The disk is written to only by way of StartDirectory,
 * for a suggestion, and CheckDirectory, through CheckTargetPath.
 */
#include "engine/directory_rules.h"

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

}  // namespace

std::u16string_view DirectoryFolderName(DirectoryKind kind) {
  switch (kind) {
    case DirectoryKind::kInstall:
      return u"Kivelo";
    case DirectoryKind::kResource:
      return u"KiveloResource";
    case DirectoryKind::kGame:
      return u"KiveloGame";
  }
  return u"";
}

bool HasEarlierInstallation(const InstallService& service) {
  return LeadingVersionNumber(service.PreviousVersion()) != 0;
}

bool GameDirRecorded(const InstallService& service) {
  // A recorded but empty path counts as none, so the game directory can then still be asked for.
  return HasEarlierInstallation(service) && !service.PriorInstall().gameDir.empty();
}

std::u16string StartDirectory(const InstallService& service, DirectoryKind kind) {
  const InstalledProductInfo& prior = service.PriorInstall();
  const std::u16string* previous = nullptr;
  switch (kind) {
    case DirectoryKind::kInstall:
      previous = &prior.installDir;
      break;
    case DirectoryKind::kResource:
      previous = &prior.resourceDir;
      break;
    case DirectoryKind::kGame:
      previous = &prior.gameDir;
      break;
  }
  // The recorded path is returned without being created here; only a suggestion gets its folder
  // made below.
  if (HasEarlierInstallation(service) && !previous->empty()) return *previous;

  std::u16string suggestion;
  switch (kind) {
    case DirectoryKind::kInstall:
      suggestion = AddBackslash(AppDataDir()) + std::u16string(DirectoryFolderName(kind));
      break;
    case DirectoryKind::kResource:
      suggestion = DefaultResourceDir();
      break;
    case DirectoryKind::kGame:
      suggestion = DefaultGameDir();
      break;
  }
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
  switch (kind) {
    case DirectoryKind::kInstall:
      return InstallDirBytes(service.Catalogue());
    case DirectoryKind::kResource:
      return kResourceDirBytes;
    case DirectoryKind::kGame:
      return GameDirBytes(service.GameCenterUnzipSize());
  }
  return 0;
}

std::u16string CheckDirectory(std::u16string_view dir, int64_t required_bytes) {
  // The limit works out at 259 - 65 = 194: a path of 194 characters goes on to CheckTargetPath,
  // one of 195 is refused.
  if (dir.size() > kMaxDirectoryLength) return kPathTooLongMessage;
  const PathCheck code = CheckTargetPath(dir, required_bytes);
  return code == PathCheck::kOk ? u"" : PathCheckMessage(code, required_bytes);
}

bool IsDirectoryAsked(const InstallService& service, DirectoryKind kind) {
  switch (kind) {
    case DirectoryKind::kInstall:
      return true;
    case DirectoryKind::kResource:
      return service.IsWallPaperSelected();
    case DirectoryKind::kGame:
      return !GameDirRecorded(service) && service.IsGameCenterSelected();
  }
  return false;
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
