#include "engine/component_download.h"

#include <cstdio>

#include "engine/engine_messages.h"
#include "net/http_download_to_buffer.h"
#include "net/http_download_to_file.h"
#include "platform/files.h"
#include "platform/utf.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

void PostFailed(const InstallService& service, const ModuleInfo& m) {
  auto step = std::make_unique<DownloadStepEvent>();
  step->name = m.appPath;
  service.ServiceWindow().Post(UM_DOWNLOAD_STEP, 0, std::move(step));
}

bool Md5Matches(const ModuleInfo& m, std::u16string_view path) {
  if (m.md5.empty()) return true;
  std::string actual = platform::FileMd5(path);
  if (actual == platform::ToUtf8(platform::FoldCase(m.md5))) return true;
  std::fprintf(stderr, "kivelo download: %s: package md5 %s, manifest says %s; package deleted\n",
               WideToUtf8(m.appPath).c_str(), actual.c_str(), WideToUtf8(m.md5).c_str());
  return false;
}

// A file name taken from a URL must name a file inside its directory.
bool IsPlainFileName(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." &&
         name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

bool FetchIfIncomplete(InstallService& service, const ModuleInfo& m, const std::u16string& path) {
  // The installer is ending: the run stops at its next package.
  if (service.Stopping()) {
    PostFailed(service, m);
    return false;
  }
  if (service.Mode() != InstallMode::kOnline || GetFileSize64(path) == m.packageSize) return true;
  HttpDownloadToFile download(&service, m.downLoadUrl, path, m.appPath);
  if (download.Perform() == DownloadResult::kDone) return true;
  PostFailed(service, m);
  return false;
}

// The file that will be extracted or run is the one checked; a mismatch deletes it.
FetchResult Checked(const InstallService& service, const ModuleInfo& m,
                    const std::u16string& path) {
  if (Md5Matches(m, path)) return FetchResult::kContinue;
  DeleteTree(path);
  PostFailed(service, m);
  return FetchResult::kFailed;
}

// Gives `from` the name `to`: moved, or with `keep` linked (copied where no link can be made)
// so that `from` stays.
void Rename(const std::u16string& from, const std::u16string& to, bool keep) {
  if (keep) {
    platform::LinkOrCopyReplacing(from, to);
  } else {
    platform::RenameReplacing(from, to);
  }
}

}  // namespace

std::u16string LocalPackagePath(const InstallService& service, const ModuleInfo& m) {
  return service.Mode() == InstallMode::kEmbedded ? m.downLoadUrl : m.packagePath;
}

FetchResult DownloadPackage(InstallService& service, const ModuleInfo& m) {
  std::u16string path = LocalPackagePath(service, m);
  if (!FetchIfIncomplete(service, m, path)) return FetchResult::kFailed;
  return Checked(service, m, path);
}

FetchResult SetupProgram(InstallService& service, const ModuleInfo& m, std::u16string* setup) {
  std::u16string package = LocalPackagePath(service, m);
  if (!FetchIfIncomplete(service, m, package)) return FetchResult::kFailed;
  *setup = package + u".exe";
  Rename(package, *setup, service.Mode() == InstallMode::kEmbedded);
  return Checked(service, m, *setup);
}

FetchResult FetchConfigFile(InstallService& service, const ModuleInfo& m) {
  const bool embedded = service.Mode() == InstallMode::kEmbedded;
  size_t cut = m.configUrl.rfind(embedded ? u'\\' : u'/');
  std::u16string name = cut == std::u16string::npos ? m.configUrl : m.configUrl.substr(cut + 1);
  ByteBuffer content;
  if (embedded) {
    content = ReadWholeFile(m.configUrl);
  } else if (!HttpDownloadToBuffer(m.configUrl, &content).Perform()) {
    PostFailed(service, m);
    return FetchResult::kFailed;
  }
  if (!IsPlainFileName(name)) {
    std::fprintf(stderr, "kivelo download: %s: configuration file name \"%s\" not written\n",
                 WideToUtf8(m.appPath).c_str(), WideToUtf8(name).c_str());
    return FetchResult::kContinue;
  }
  WriteWholeFile(AddBackslash(service.DataDir()) + name, content);
  return FetchResult::kContinue;
}

std::u16string FetchResourceArchive(const InstallService& service, std::u16string_view url,
                                    std::u16string_view prefix) {
  if (service.Mode() == InstallMode::kEmbedded) return std::u16string(url);
  std::u16string archive = MakeTempFileName(std::u16string(prefix) + NewGuidText());
  HttpDownloadToFile(nullptr, std::u16string(url), archive, u"").Perform();
  return archive;
}

}  // namespace kivelo
