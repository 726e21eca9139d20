// The manifest: a UTF-8 JSON array of module objects. Turns its text into module records.
// The network and file steps of building a record (package file, icon, size) are supplied by
// the caller, so the format is independent of where the manifest came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/install_mode.h"
#include "engine/module_list.h"
#include "util/byte_buffer.h"

namespace kivelo {

// The steps of record building that reach outside the text. Called on the manifest thread, once
// every record is built from the text: the icon of each element that names one, in manifest
// order; then one PackageSizes for every record kept (in record order: for "Main", "Browser" and
// "Launch" before it); then, once the whole list stands and only in online mode (the one that
// downloads), NewPackagePath for each record.
class ManifestRecordSteps {
 public:
  virtual ~ManifestRecordSteps() = default;
  virtual InstallMode Mode() const = 0;
  // Embedded mode: the directory the package was unpacked into.
  virtual std::u16string UnpackDir() const = 0;
  // A new empty local file for a package, named after `prefix` (a SafeFileName or empty).
  virtual std::u16string NewPackagePath(std::u16string_view prefix) = 0;
  // The icon's bytes; empty when it cannot be had.
  virtual ByteBuffer FetchIcon(std::u16string_view url) = 0;
  // The package length; 0 fails the whole request, -1 (unknown) is accepted.
  virtual int64_t PackageSize(std::u16string_view url) = 0;
  // The lengths of `urls`, in their order, each as PackageSize answers it. The default asks
  // PackageSize for one after another; a server's steps may ask several at once.
  virtual std::vector<int64_t> PackageSizes(const std::vector<std::u16string>& urls);
};

// Stable numbers.
enum class ManifestResult : int {
  kOk = 0,
  kNotJson = 1,          // the text does not parse
  kObjectRoot = 2,       // an object where the module array belongs
  kSizeQueryFailed = 3,  // a package size query answered 0
  kOverCap = 4,          // larger than a cap below (the text, its element count, a field)
  kNoDigest = 5,         // digests required, and a file a record names has no valid sha256
};

// Caps on what a manifest may make the installer do; a real one is a few dozen elements of
// short texts. Over a cap the whole manifest fails, before any outside step.
inline constexpr size_t kMaxManifestBytes = 2 * 1024 * 1024;
inline constexpr size_t kMaxManifestElements = 1000;
inline constexpr size_t kMaxManifestFieldBytes = 16 * 1024;  // a string value, in UTF-8
// A module's icon (smallEnableImgUrl): a small picture; a larger answer is no icon.
inline constexpr size_t kMaxIconBytes = 1024 * 1024;

// Builds the sorted catalogue from the manifest text. Elements that are not objects are
// skipped (with a diagnostic line); a null element reads as an object without keys; a root of
// another scalar kind gives an empty catalogue. A key that no file name can be made of ("..")
// drops its element (with a diagnostic line); package files are named after SafeFileName of
// key and version. On failure `out` is left empty and no package
// file has been asked for. With `require_digests` (a signed manifest, where the signature is
// required), a record that names a package, configuration file or archive without a valid
// SHA-256 for it fails the whole manifest (kNoDigest) before any size query.
ManifestResult BuildModuleList(std::string_view text, ManifestRecordSteps& steps, ModuleList* out,
                               bool require_digests = false);

// Embedded mode: the unpack directory joined with the text after the URL's last "/" (which may
// be empty). A name that is not a safe file name as it stands (IsSafeFileName: a separator, a
// drive, "." or
// "..", a device name...) maps to the empty path.
std::u16string MapEmbeddedUrl(std::u16string_view unpack_dir, std::u16string_view url);

}  // namespace kivelo
