/*
 * Cuts stored item paths and link targets into components and judges them piece by piece. Both
 * checks share one splitter that drops empty pieces, so a leading separator must be tested first:
 * after splitting, "/x" would look like "x". The component list of an accepted item path is the
 * base from which a link's target is measured.
 */
#include "extract/item_path.h"

#include "platform/utf.h"
#include "util/safe_name.h"

namespace kivelo {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::vector<std::string_view> Pieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  // Runs one step past the end so that the last piece is added too; "a//b" gives "a" and "b". The
  // pieces are views into `path`.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) pieces.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

}  // namespace

std::optional<std::vector<std::string>> SplitItemPath(std::string_view stored, std::string* why) {
  if (!stored.empty() && IsSeparator(stored[0])) {
    *why = "absolute path";
    return std::nullopt;
  }
  if (HasDrive(stored)) {
    *why = "path with a drive letter";
    return std::nullopt;
  }
  std::vector<std::string> parts;
  for (std::string_view piece : Pieces(stored)) {
    if (piece == ".") continue;
    if (piece == "..") {
      *why = "path climbs out with \"..\"";
      return std::nullopt;
    }
    // The packages are Windows packages: a name Windows would take for a device or a stream,
    // or silently shorten, is refused on every system alike.
    if (!IsStorableName(platform::ToUtf16(piece))) {
      *why = "name \"" + std::string(piece) + "\" is not a plain Windows file name";
      return std::nullopt;
    }
    parts.emplace_back(piece);
  }
  return parts;
}

bool LinkTargetStaysInside(const std::vector<std::string>& link, std::string_view target) {
  if (target.empty() || IsSeparator(target[0]) || HasDrive(target)) return false;
  // The link's own directory is the starting depth.
  long depth = static_cast<long>(link.size()) - 1;
  // An empty list, the archive's root, cannot be a link.
  if (depth < 0) return false;
  for (std::string_view piece : Pieces(target)) {
    if (piece == ".") continue;
    // Tested after each piece, since later names could hide a climb: for link a/b, "../../x/y"
    // goes 1, 0, -1 and is refused, though it would end at 1.
    depth += piece == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return true;
}

}  // namespace kivelo
