#include "util/run_temp_folder.h"

#include <charconv>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/utf.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr std::u16string_view kRunFolderPrefix = u"kivelo-";

std::optional<uint64_t> ParseDecimal(std::u16string_view digits) {
  std::string narrow;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    narrow += char(c);
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  if (narrow.empty() || ec != std::errc() || end != narrow.data() + narrow.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<RunFolderOwner> CurrentOwner() {
  const platform::ProcessId id = platform::CurrentProcessId();
  const std::optional<uint64_t> start = platform::ProcessStartTime(id);
  if (!start) return std::nullopt;
  return RunFolderOwner{id, *start};
}

// The process's identity does not change while it runs.
const std::optional<RunFolderOwner>& Self() {
  static const std::optional<RunFolderOwner> self = CurrentOwner();
  return self;
}

std::u16string TempFolderWithoutBackslash() {
  std::u16string temp = platform::TempDirectory();
  while (temp.size() > 3 && temp.back() == u'\\') temp.pop_back();
  return temp;
}

std::u16string RunFolderPath() {
  if (!Self()) return {};
  return AddBackslash(TempFolderWithoutBackslash()) + RunFolderName(*Self());
}

}  // namespace

std::u16string RunFolderName(const RunFolderOwner& owner) {
  return std::u16string(kRunFolderPrefix) +
         platform::ToUtf16(std::to_string(owner.id.value()) + "-" +
                           std::to_string(owner.start_time));
}

std::optional<RunFolderOwner> ParseRunFolderName(std::u16string_view name) {
  if (!name.starts_with(kRunFolderPrefix)) return std::nullopt;
  const std::u16string_view rest = name.substr(kRunFolderPrefix.size());
  const size_t dash = rest.find(u'-');
  if (dash == std::u16string_view::npos) return std::nullopt;
  const std::optional<uint64_t> id = ParseDecimal(rest.substr(0, dash));
  const std::optional<uint64_t> start = ParseDecimal(rest.substr(dash + 1));
  if (!id || !start || *id == 0) return std::nullopt;
  const RunFolderOwner owner{platform::ProcessId(*id), *start};
  // Only the name this owner's run would make: "kivelo-01-2" is somebody else's folder.
  if (RunFolderName(owner) != name) return std::nullopt;
  return owner;
}

std::u16string RunTempDirectory() {
  const std::u16string path = RunFolderPath();
  if (path.empty()) return {};
  static std::once_flag fresh;
  // Nothing of this process can stand at its name yet: whatever does was planted, and is not
  // written into.
  std::call_once(fresh, [&] { DeleteTree(path); });
  // Setup programs downloaded here are started elevated: nobody else may add to the folder.
  if (!platform::MakePrivateDirectory(path)) return {};
  return AddBackslash(path);
}

bool RemoveRunTempDirectory() {
  const std::u16string path = RunFolderPath();
  if (path.empty() || !platform::PathExists(path)) return true;
  return DeleteTree(path);
}

int RemoveTempFoldersOfEndedRuns() {
  // Without this process's own start time the system's answers cannot be trusted either (no
  // process table to read): nothing is judged dead then.
  if (!Self()) return 0;
  std::vector<std::u16string> dirs, files;
  if (!ListDirectory(TempFolderWithoutBackslash(), &dirs, &files)) return 0;
  int removed = 0;
  for (const std::u16string& dir : dirs) {
    const std::optional<RunFolderOwner> owner =
        ParseRunFolderName(std::u16string_view(dir).substr(dir.rfind(u'\\') + 1));
    if (!owner || *owner == *Self()) continue;
    if (platform::ProcessStartTime(owner->id) == owner->start_time) continue;  // it still runs
    // A link standing at the name is removed itself; what it leads to stays.
    if (DeleteTree(dir)) ++removed;
  }
  return removed;
}

}  // namespace kivelo
