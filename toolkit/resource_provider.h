// Where the toolkit reads layouts, value tables, images and the font alias: by a relative path
// ("layout/main.xml", "image/background.png"). The program reads its compiled-in
// resource bundle; tests and tools read the source tree and the generated artwork.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo::toolkit {

class ResourceProvider {
 public:
  virtual ~ResourceProvider() = default;
  // The whole file, or nullopt when there is none of that path. Any thread.
  virtual std::optional<std::string> Read(std::string_view relative_path) const = 0;
  // The file's bytes where they lie, when the provider holds them for the whole process (a
  // bundle compiled into the program): large images are kept so, not copied. Nullopt when
  // the provider has no such bytes (then Read). Any thread.
  virtual std::optional<std::string_view> ReadInPlace(std::string_view) const {
    return std::nullopt;
  }
};

// Files under a list of host directories; the first root that has the path wins.
class DirectoryResourceProvider : public ResourceProvider {
 public:
  explicit DirectoryResourceProvider(std::vector<std::string> roots);
  std::optional<std::string> Read(std::string_view relative_path) const override;

 private:
  std::vector<std::string> roots_;
};

// Resources compiled into the program, named by their bundle path: `prefix` ("/app/ui/") and
// the relative path. The backend reads them (toolkit/resource_bundle.h): GLib's registered
// GResource bundles on Linux, the executable's RCDATA resources on Windows.
class BundleResourceProvider : public ResourceProvider {
 public:
  explicit BundleResourceProvider(std::string prefix);
  std::optional<std::string> Read(std::string_view relative_path) const override;
  std::optional<std::string_view> ReadInPlace(std::string_view relative_path) const override;

 private:
  std::string prefix_;
};

// Maps a resource name as the layouts and the code write it to its relative path:
// "LAYOUT:main" -> "layout/main.xml" (the type is case-insensitive),
// "uidef:xml_init" -> "uidef/xml_init.xml", "values:skin" -> "values/skin.xml",
// "png:name" -> "image/name.png", "icon_logo:16" -> "icon/icon_logo_16.png".
// Nullopt for an unknown type or a name that is empty or would leave its folder.
std::optional<std::string> ResourcePathFor(std::string_view name);

// Reads a resource by its name (ResourcePathFor); nullopt when unknown or absent.
std::optional<std::string> ReadNamedResource(const ResourceProvider& provider,
                                             std::string_view name);
// The same in place (ResourceProvider::ReadInPlace); nullopt also when the provider has no
// bytes in place.
std::optional<std::string_view> ReadNamedResourceInPlace(const ResourceProvider& provider,
                                                         std::string_view name);

}  // namespace kivelo::toolkit
