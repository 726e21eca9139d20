#include "engine/component_download.h"

#include <cstdio>

#include "engine/engine_messages.h"
#include "net/http_download_to_buffer.h"
#include "net/http_download_to_file.h"
#include "platform/files.h"
#include "platform/held_file.h"
#include "platform/utf.h"
#include "util/digest.h"
#include "util/file_util.h"
#include "util/safe_name.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

void PostFailed(const RunSink& sink, const ModuleInfo& m) {
  auto step = std::make_unique<DownloadStepEvent>();
  step->name = m.appPath;
  sink.Post(UM_DOWNLOAD_STEP, 0, std::move(step));
}

// Whether `actual` (lower-case hex, empty when unreadable) is the manifest's `expected` digest
// of that kind; a mismatch is told on stderr.
bool Matches(std::u16string_view name, const char* kind, const std::string& actual,
             std::u16string_view expected) {
  const std::string want = platform::ToUtf8(platform::FoldCase(expected));
  if (!actual.empty() && actual == want) return true;
  std::fprintf(stderr, "kivelo download: %s: %s %s, manifest says %s; not used\n",
               WideToUtf8(name).c_str(), kind, actual.empty() ? "unreadable" : actual.c_str(),
               want.c_str());
  return false;
}

// The manifest's SHA-256 when it gives one, else its md5 (none: nothing to check), of the file
// read through its held handle.
bool DigestMatches(std::u16string_view name, std::u16string_view sha256, std::u16string_view md5,
                   const platform::HeldFile& file) {
  if (!sha256.empty()) return Matches(name, "sha256", Sha256HexOf(file), sha256);
  if (!md5.empty()) return Matches(name, "md5", platform::FileMd5(file), md5);
  return true;
}

bool FetchIfIncomplete(const RunContext& run, RunSink& sink, const ModuleInfo& m,
                       const std::u16string& path) {
  // The installer is ending: the run stops at its next package.
  if (sink.Stopping()) {
    PostFailed(sink, m);
    return false;
  }
  if (run.mode != InstallMode::kOnline || GetFileSize64(path) == m.packageSize) return true;
  HttpDownloadToFile download(&sink, m.downLoadUrl, path, m.appPath);
  // The size query's answer: a body that goes on past it is not the package.
  download.SetExpectedSize(m.packageSize);
  if (download.Perform() == DownloadResult::kDone) return true;
  PostFailed(sink, m);
  return false;
}

// The file that will be extracted or run is the one checked, through a handle opened for the
// check; a mismatch deletes it. With `held`, the handle stays open for the caller, who starts
// the file while it is held: no other file can take its name between the check and the start.
FetchResult Checked(const RunSink& sink, const ModuleInfo& m, const std::u16string& path,
                    std::optional<platform::HeldFile>* held = nullptr) {
  if (m.sha256.empty() && m.md5.empty() && held == nullptr) return FetchResult::kContinue;
  std::optional<platform::HeldFile> file = platform::HeldFile::Open(path);
  if (file && DigestMatches(m.appPath, m.sha256, m.md5, *file)) {
    if (held != nullptr) *held = std::move(file);
    return FetchResult::kContinue;
  }
  file.reset();  // closed first: Windows deletes no file that is held without delete sharing
  DeleteTree(path);
  PostFailed(sink, m);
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

std::u16string LocalPackagePath(const RunContext& run, const ModuleInfo& m) {
  return run.mode == InstallMode::kEmbedded ? m.downLoadUrl : m.packagePath;
}

FetchResult DownloadPackage(const RunContext& run, RunSink& sink, const ModuleInfo& m) {
  std::u16string path = LocalPackagePath(run, m);
  if (!FetchIfIncomplete(run, sink, m, path)) return FetchResult::kFailed;
  return Checked(sink, m, path);
}

FetchResult SetupProgram(const RunContext& run, RunSink& sink, const ModuleInfo& m,
                         std::optional<platform::HeldFile>* setup) {
  std::u16string package = LocalPackagePath(run, m);
  if (!FetchIfIncomplete(run, sink, m, package)) return FetchResult::kFailed;
  // Checked as downloaded, and again, held, under the name it runs by.
  if (Checked(sink, m, package) == FetchResult::kFailed) return FetchResult::kFailed;
  const std::u16string program = package + u".exe";
  Rename(package, program, run.mode == InstallMode::kEmbedded);
  return Checked(sink, m, program, setup);
}

FetchResult FetchConfigFile(const RunContext& run, RunSink& sink, const ModuleInfo& m) {
  const bool embedded = run.mode == InstallMode::kEmbedded;
  size_t cut = m.configUrl.rfind(embedded ? u'\\' : u'/');
  std::u16string name = cut == std::u16string::npos ? m.configUrl : m.configUrl.substr(cut + 1);
  ByteBuffer content;
  if (embedded) {
    content = ReadWholeFile(m.configUrl);
  } else if (!HttpDownloadToBuffer(m.configUrl, &content, int64_t(kMaxConfigFileBytes)).Perform()) {
    PostFailed(sink, m);
    return FetchResult::kFailed;
  }
  // The product reads it: a file that is not the one the manifest names is not written.
  if (!m.configSha256.empty() &&
      !Matches(m.configUrl, "sha256", Sha256Hex(content.data(), content.size()), m.configSha256)) {
    PostFailed(sink, m);
    return FetchResult::kFailed;
  }
  // The name comes from the manifest's URL: written only as the name it is (not "..", "CON",
  // "a:b"...); a changed name would not be the file the product reads anyway.
  if (!IsSafeFileName(name)) {
    std::fprintf(stderr, "kivelo download: %s: configuration file name \"%s\" not written\n",
                 WideToUtf8(m.appPath).c_str(), WideToUtf8(name).c_str());
    return FetchResult::kContinue;
  }
  WriteWholeFile(AddBackslash(run.data_dir) + name, content);
  return FetchResult::kContinue;
}

std::optional<std::u16string> FetchResourceArchive(const RunContext& run, RunSink& sink,
                                                   const ModuleInfo& m, std::u16string_view url,
                                                   std::u16string_view sha256,
                                                   std::u16string_view prefix) {
  std::u16string archive(url);
  if (run.mode == InstallMode::kOnline) {
    archive = MakeTempFileName(std::u16string(prefix) + NewGuidText());
    HttpDownloadToFile(nullptr, std::u16string(url), archive, u"").Perform();
  }
  // With a digest, a failed fetch is a failure too: nothing else can be the archive.
  if (sha256.empty()) return archive;
  // Extracted from the run's private folder right after this check.
  std::optional<platform::HeldFile> file = platform::HeldFile::Open(archive);
  if (file && DigestMatches(m.appPath, sha256, u"", *file)) return archive;
  file.reset();
  if (run.mode == InstallMode::kOnline) DeleteTree(archive);
  PostFailed(sink, m);
  return std::nullopt;
}

}  // namespace kivelo
