// Obtaining packages, configuration files and resource archives for an install run. Called on
// the run thread, one fetch after another, with the run's context; failures are posted through
// the sink.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/module_info.h"
#include "engine/run_context.h"
#include "platform/held_file.h"

namespace kivelo {

enum class FetchResult { kContinue, kFailed };

// A module's configuration file, held in memory while it is fetched: a few kilobytes of text;
// a larger answer fails the fetch.
inline constexpr size_t kMaxConfigFileBytes = 1024 * 1024;

// Makes module m's package available at its local path (packagePath online, the unpacked file
// when embedded). A package already complete on disk is not fetched again; a download stops
// at the size the size query answered (m.packageSize). When the manifest
// gives a sha256 (else an md5), the package is checked before anyone extracts or runs it: a
// mismatch deletes it and counts as a failed download, as does any fetch once the sink is
// stopping. On failure UM_DOWNLOAD_STEP (0, name) has been posted.
FetchResult DownloadPackage(const RunContext& run, RunSink& sink, const ModuleInfo& m);

// As DownloadPackage for a package that is a setup program: `setup` is its program file, the
// package followed by ".exe" (the package itself, renamed, online; a link to the unpacked file,
// which stays for a retry, when embedded). The digest is checked on the package as fetched and
// again on that file, which is held open (platform/held_file.h) from before that check, which
// reads it through the handle, until the caller lets it go: start it while it is held. A file
// that cannot be held fails as a mismatch does.
FetchResult SetupProgram(const RunContext& run, RunSink& sink, const ModuleInfo& m,
                         std::optional<platform::HeldFile>* setup);

// Where module m's package is once DownloadPackage continued.
std::u16string LocalPackagePath(const RunContext& run, const ModuleInfo& m);

// Writes m's configuration file into the data directory. Fails (with UM_DOWNLOAD_STEP (0))
// when the online fetch fails (larger than kMaxConfigFileBytes included) or the content does
// not match the manifest's configSha256. A file name
// that is not a safe file name as it stands (IsSafeFileName) is not written.
FetchResult FetchConfigFile(const RunContext& run, RunSink& sink, const ModuleInfo& m);

// A local copy of resource archive `url` of module m. Without a digest its fetch result is not
// examined (a failed fetch leaves an archive that extracts nothing); with one (`sha256`), an
// archive that does not match it, a failed fetch included, is deleted, UM_DOWNLOAD_STEP (0, m's
// name) posted and nullopt returned.
std::optional<std::u16string> FetchResourceArchive(const RunContext& run, RunSink& sink,
                                                   const ModuleInfo& m, std::u16string_view url,
                                                   std::u16string_view sha256,
                                                   std::u16string_view prefix);

}  // namespace kivelo
