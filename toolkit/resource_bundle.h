// The backend's reading of the resources compiled into the program, behind
// BundleResourceProvider (which checks the paths first). Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivelo::toolkit {

// The resource at the bundle path `path` ("/kivelo/ui/layout/xml_mainwnd.xml"), or nullopt
// when the program holds none of that path.
std::optional<std::string> ReadBundleResource(const std::string& path);
// The same where the program holds it, for the whole process; nullopt also when the bytes are
// not kept as they are read (a compressed entry is inflated anew on each read).
std::optional<std::string_view> ReadBundleResourceInPlace(const std::string& path);

}  // namespace kivelo::toolkit
