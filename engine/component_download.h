// Obtaining packages, configuration files and resource archives for an install run. Called on
// the run thread, one fetch after another.
#pragma once

#include <string>
#include <string_view>

#include "engine/install_service.h"
#include "engine/module_info.h"

namespace kivelo {

enum class FetchResult { kContinue, kFailed };

// Makes module m's package available at its local path (packagePath online, the unpacked file
// when embedded). A package already complete on disk is not fetched again. When the manifest
// gives an md5, the package is checked before anyone extracts or runs it: a mismatch deletes it
// and counts as a failed download, as does any fetch once the service is stopping. On failure
// UM_DOWNLOAD_STEP (0, name) has been posted.
FetchResult DownloadPackage(InstallService& service, const ModuleInfo& m);

// As DownloadPackage for a package that is a setup program: `setup` is its program file, the
// package followed by ".exe" (the package itself, renamed, online; a link to the unpacked file,
// which stays for a retry, when embedded), and the md5 check is made on that file.
FetchResult SetupProgram(InstallService& service, const ModuleInfo& m, std::u16string* setup);

// Where module m's package is once DownloadPackage continued.
std::u16string LocalPackagePath(const InstallService& service, const ModuleInfo& m);

// Writes m's configuration file into the data directory. Fails (with UM_DOWNLOAD_STEP (0))
// only when the online fetch fails. A file name that would leave the data directory is not
// written.
FetchResult FetchConfigFile(InstallService& service, const ModuleInfo& m);

// A local copy of a resource archive (its fetch result is not examined: a failed fetch leaves
// an archive that extracts nothing).
std::u16string FetchResourceArchive(const InstallService& service, std::u16string_view url,
                                    std::u16string_view prefix);

}  // namespace kivelo
