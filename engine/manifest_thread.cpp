#include <cstdio>
#include <optional>

#include "engine/engine_messages.h"
#include "engine/engine_threads.h"
#include "engine/manifest_format.h"
#include "engine/manifest_trust.h"
#include "extract/extract_package.h"
#include "net/http_download_to_buffer.h"
#include "net/http_get_file_length.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr char16_t kManifestName[] = u"widgets_config.kive";

// Where the outside steps of record building go: the server in online mode, the unpacked
// package in embedded mode.
class RequestSteps : public ManifestRecordSteps {
 public:
  RequestSteps(InstallMode mode, std::u16string unpack_dir)
      : mode_(mode), unpack_dir_(std::move(unpack_dir)) {}

  InstallMode Mode() const override { return mode_; }
  std::u16string UnpackDir() const override { return unpack_dir_; }
  std::u16string NewPackagePath(std::u16string_view prefix) override {
    return MakeTempFileName(prefix);
  }
  ByteBuffer FetchIcon(std::u16string_view url) override {
    if (mode_ == InstallMode::kEmbedded) return ReadWholeFile(url);
    ByteBuffer icon;
    // A missing icon is no failure, but a cut or oversized one is no icon either.
    if (!HttpDownloadToBuffer(std::u16string(url), &icon, int64_t(kMaxIconBytes)).Perform()) {
      icon.clear();
    }
    return icon;
  }
  int64_t PackageSize(std::u16string_view url) override {
    if (mode_ == InstallMode::kEmbedded) return GetFileSize64(url);
    return QueryRemoteFileLength(std::u16string(url));
  }
  // A server's queries go several at a time, all within one deadline: one stalled query must
  // not hold the others, nor ten of them the whole request.
  std::vector<int64_t> PackageSizes(const std::vector<std::u16string>& urls) override {
    if (mode_ == InstallMode::kEmbedded) return ManifestRecordSteps::PackageSizes(urls);
    return QueryRemoteFileLengths(urls);
  }

 private:
  InstallMode mode_;
  std::u16string unpack_dir_;
};

void PostFailure(const RunContext& context) { context.service_window.Post(UM_MANIFEST_RESULT, 0); }

void PostRefusal(const RunContext& context, ManifestTrustResult reason) {
  std::fprintf(stderr, "kivelo manifest: refused: %s\n", DescribeTrustResult(reason));
  context.service_window.Post(UM_MANIFEST_RESULT, 0, std::make_unique<ManifestRefused>(reason));
}

// A signature file is a few hundred bytes.
constexpr size_t kMaxSignatureBytes = 8 * 1024;

// The manifest's detached signature: its URL followed by ".sig" online, the file of that name
// beside it in the embedded package; nullopt when there is none.
std::optional<ByteBuffer> FetchSignature(const RunContext& context,
                                         const std::u16string& unpack_dir) {
  ByteBuffer signature;
  if (context.mode == InstallMode::kOnline) {
    if (!HttpDownloadToBuffer(context.manifest_url + u".sig", &signature,
                              int64_t(kMaxSignatureBytes))
             .Perform()) {
      return std::nullopt;
    }
    return signature;
  }
  const std::u16string path = AddBackslash(unpack_dir) + kManifestName + u".sig";
  if (!FileExists(path)) return std::nullopt;
  if (GetFileSize64(path) > int64_t(kMaxSignatureBytes)) return ByteBuffer();  // malformed
  return ReadWholeFile(path);
}

}  // namespace

void ManifestThread(const RunContext& context) {
  const InstallMode mode = context.mode;
  // Only the embedded package is unpacked; online, no folder is made for it.
  const std::u16string unpack_dir =
      mode == InstallMode::kEmbedded ? TempPathFor(kUnpackDirName) : std::u16string();
  ByteBuffer text;
  if (mode == InstallMode::kOnline) {
    HttpDownloadToBuffer download(context.manifest_url, &text, int64_t(kMaxManifestBytes));
    if (!download.Perform()) {
      PostFailure(context);
      return;
    }
  } else {
    // A fresh unpack every time, so nothing of an earlier request is taken for this one.
    DeleteTree(unpack_dir);
    CreateDirectoryTree(unpack_dir);
    Kivelo7z silent;
    if (!ExtractPackageFromMemory(silent, context.package.data(), uint32_t(context.package.size()),
                                  unpack_dir)) {
      PostFailure(context);
      return;
    }
    const std::u16string manifest = AddBackslash(unpack_dir) + kManifestName;
    // Never read more than the format accepts: BuildModuleList refuses it anyway.
    if (GetFileSize64(manifest) > int64_t(kMaxManifestBytes)) {
      std::fprintf(stderr, "kivelo manifest: the package's manifest is larger than %zu bytes\n",
                   kMaxManifestBytes);
      PostFailure(context);
      return;
    }
    text = ReadWholeFile(manifest);
  }

  // The exact bytes that are then parsed are the ones checked, before anything else is asked.
  const ManifestVerdict verdict = CheckManifest(
      context.trust, text, FetchSignature(context, unpack_dir), NewestAcceptedManifestTime());
  if (!verdict.usable()) {
    PostRefusal(context, verdict.result);
    return;
  }
  const bool signed_as_required =
      verdict.result == ManifestTrustResult::kSigned && context.trust.require_signature;

  RequestSteps steps(mode, unpack_dir);
  ModuleList list;
  std::string_view json(reinterpret_cast<const char*>(text.data()), text.size());
  ManifestResult result = BuildModuleList(json, steps, &list, signed_as_required);
  if (result == ManifestResult::kNoDigest) {
    PostRefusal(context, ManifestTrustResult::kNoDigest);
    return;
  }
  if (result != ManifestResult::kOk && result != ManifestResult::kSizeQueryFailed) {
    PostFailure(context);
    return;
  }
  // From now on an older signed manifest is a replay on this machine.
  if (result == ManifestResult::kOk && verdict.result == ManifestTrustResult::kSigned &&
      !RememberAcceptedManifestTime(verdict.signed_at)) {
    std::fprintf(stderr, "kivelo manifest: its signing time could not be kept in the registry\n");
  }
  // A failed size query still hands its manifest text on (without records).
  const bool ok = result == ManifestResult::kOk;
  context.service_window.Post(
      UM_MANIFEST_RESULT, ok ? 1 : 0,
      std::make_unique<ModuleListRecord>(ok ? std::move(list) : ModuleList(), std::move(text)));
}

}  // namespace kivelo
