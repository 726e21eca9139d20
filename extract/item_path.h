// Checks of the paths stored in an archive, so that no item lands outside the destination.
// Pure text functions; reentrant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo {

// The components an item is written under, relative to the destination. Both '/' and '\' are
// separators (the destination is a Windows path); empty and "." components are dropped.
// Empty, with the reason in `why`, for an absolute path, a drive letter, a ".." component or a
// component that is no plain Windows name (IsStorableName: a device, a stream, a trailing dot
// or blank).
// A path with no component left (the archive's root) gives an empty list.
std::optional<std::vector<std::string>> SplitItemPath(std::string_view stored, std::string* why);

// True when a link stored at `link` (components from SplitItemPath) pointing at `target`
// stays inside the destination when read as text: relative, no drive, never climbing above
// the destination's root.
bool LinkTargetStaysInside(const std::vector<std::string>& link, std::string_view target);

}  // namespace kivelo
