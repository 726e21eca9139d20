// The manifest: a UTF-8 JSON array of module objects. Turns its text into module records.
// The network and file steps of building a record (package file, icon, size) are supplied by
// the caller, so the format is independent of where the manifest came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/install_mode.h"
#include "engine/module_list.h"
#include "util/byte_buffer.h"

namespace kivelo {

// The steps of record building that reach outside the text. Called on the manifest thread, in
// manifest order: for each element (for "Main") the size of "Browser" and of "Launch", the
// icon when one is named, and the element's own size; then, once every record is built and
// only in online mode (the one that downloads), NewPackagePath for each record.
class ManifestRecordSteps {
 public:
  virtual ~ManifestRecordSteps() = default;
  virtual InstallMode Mode() const = 0;
  // Embedded mode: the directory the package was unpacked into.
  virtual std::u16string UnpackDir() const = 0;
  // A new empty local file for a package, named after `prefix`.
  virtual std::u16string NewPackagePath(std::u16string_view prefix) = 0;
  // The icon's bytes; empty when it cannot be had.
  virtual ByteBuffer FetchIcon(std::u16string_view url) = 0;
  // The package length; 0 fails the whole request, -1 (unknown) is accepted.
  virtual int64_t PackageSize(std::u16string_view url) = 0;
};

// Stable numbers.
enum class ManifestResult : int {
  kOk = 0,
  kNotJson = 1,          // the text does not parse
  kObjectRoot = 2,       // an object where the module array belongs
  kSizeQueryFailed = 3,  // a package size query answered 0
  kOverCap = 4,          // larger than a cap below (the text, its element count, a field)
};

// Caps on what a manifest may make the installer do; a real one is a few dozen elements of
// short texts. Over a cap the whole manifest fails, before any outside step.
inline constexpr size_t kMaxManifestBytes = 2 * 1024 * 1024;
inline constexpr size_t kMaxManifestElements = 1000;
inline constexpr size_t kMaxManifestFieldBytes = 16 * 1024;  // a string value, in UTF-8

// Builds the sorted catalogue from the manifest text. Elements that are not objects are
// skipped (with a diagnostic line); a null element reads as an object without keys; a root of
// another scalar kind gives an empty catalogue. On failure `out` is left empty and no package
// file has been asked for.
ManifestResult BuildModuleList(std::string_view text, ManifestRecordSteps& steps, ModuleList* out);

// Embedded mode: the unpack directory joined with the text after the URL's last "/". A name
// that would leave the directory (a separator, a drive, "." or "..") maps to the empty path.
std::u16string MapEmbeddedUrl(std::u16string_view unpack_dir, std::u16string_view url);

}  // namespace kivelo
