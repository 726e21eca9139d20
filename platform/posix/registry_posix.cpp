#include <dirent.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/posix/host_files.h"
#include "platform/posix/prefix_internal.h"
#include "platform/prefix.h"
#include "platform/reg_hive.h"
#include "platform/registry.h"
#include "platform/registry_internal.h"
#include "platform/utf.h"

namespace kivelo::platform {
namespace {

// Readers take kShared. A call that may write takes kExclusive from the start, so that nothing can
// change the hive between its load and its save.
enum class Access { kShared, kExclusive };

// Reads and parses the hive; a missing file is an empty hive.
RegStatus Load(RegRoot root, RegHive* hive) {
  std::string file = RegHiveFile(root);
  gchar* contents = nullptr;
  gsize len = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file.c_str(), &contents, &len, &error)) {
    // A missing file is normal before the first save. Any other read error must not pass for an
    // empty hive, because the next change would then replace the real file with almost nothing.
    bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    if (!missing) std::fprintf(stderr, "kivelo registry: %s: %s\n", file.c_str(), error->message);
    g_error_free(error);
    *hive = RegHive();
    return missing ? RegStatus::kOk : RegStatus::kHiveError;
  }
  RegParseError parse_error;
  bool ok = ParseRegHive(std::string_view(contents, len), RegRootName(root), hive, &parse_error);
  g_free(contents);
  if (!ok) {
    std::fprintf(stderr, "kivelo registry: %s:%d: %s; the hive is left as it is\n", file.c_str(),
                 parse_error.line, parse_error.message.c_str());
    // The hive may be half filled here. The error makes WithHive stop before its callback, so a
    // partial parse is never saved over the file.
    return RegStatus::kHiveError;
  }
  return RegStatus::kOk;
}

// The name ReplaceFile gives a new file: ".kivelo-new-" and 16 lower-case hexadecimal digits.
bool IsNewFileName(std::string_view name) {
  constexpr std::string_view kPrefix = ".kivelo-new-";
  // The prefix has 12 characters, so a matching name has exactly 28. The length test is needed
  // because an empty rest would pass the search for other characters below.
  if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + 16) return false;
  return name.substr(kPrefix.size()).find_first_not_of("0123456789abcdef") ==
         std::string_view::npos;
}

// Once per prefix in a process, before its first change of a hive (never while holding a
// hive's lock: the sweep takes them all).
void RemoveDeadHiveWriterFilesOnce() {
  static std::mutex mutex;
  static std::set<std::string> swept;
  const std::string prefix = PrefixDir();
  {
    std::lock_guard lock(mutex);
    // The prefix is entered before its sweep runs, so a hive change made from within the sweep
    // returns here instead of starting a second one. A sweep that gives up is not tried again by
    // this process.
    if (!swept.insert(prefix).second) return;
  }
  // Outside the mutex: the sweep asks for the prefix again, whose making may change a hive.
  RemoveDeadHiveWriterFiles();
}

// Runs `fn(RegHive&) -> RegStatus` under the hive's lock. With kExclusive the hive is saved
// when `fn` returns kOk and reports a change through its bool*.
template <typename Fn>
RegStatus WithHive(RegRoot root, Access access, Fn&& fn) {
  std::string file = RegHiveFile(root);  // makes the prefix first, which changes a hive itself
  if (access == Access::kExclusive) RemoveDeadHiveWriterFilesOnce();
  // The lock is on a file beside the hive, not on the hive, so the hive can be replaced while the
  // lock is held.
  FileLock lock(file + ".lock", access == Access::kExclusive);
  if (!lock.locked()) {
    std::fprintf(stderr, "kivelo registry: cannot lock %s.lock: %s\n", file.c_str(),
                 std::strerror(errno));
    return access == Access::kExclusive ? RegStatus::kIoError : RegStatus::kHiveError;
  }
  RegHive hive;
  // Loading happens under the lock, so `fn` sees the latest saved state and its change is based on
  // it.
  if (RegStatus s = Load(root, &hive); s != RegStatus::kOk) return s;
  bool changed = false;
  RegStatus status = fn(hive, &changed);
  // An unchanged hive is not rewritten, so setting a value to what it already holds costs no save.
  // A failed `fn` has its edits dropped with the local hive.
  if (status == RegStatus::kOk && changed && access == Access::kExclusive) {
    if (!ReplaceFile(AnchorAtParent(file), SerializeRegHive(hive, RegRootName(root)))) {
      std::fprintf(stderr, "kivelo registry: cannot save %s: %s\n", file.c_str(),
                   std::strerror(errno));
      return RegStatus::kIoError;
    }
  }
  return status;
}

}  // namespace

// The root's name is both the file name and the start of each key line inside: HKEY_CURRENT_USER
// is kept in registry/HKEY_CURRENT_USER.reg.
std::string RegHiveFile(RegRoot root) {
  return PrefixPath("registry/" + ToUtf8(RegRootName(root)) + ".reg");
}

// Returns false when it could not take all the locks or open the folder; nothing has been removed
// then. A file that cannot be unlinked is passed over and does not change the result.
bool RemoveDeadHiveWriterFiles() {
  // Holds the locks until the function returns. While all three are held no writer in WithHive can
  // be saving, so a file with a new-file name has no live owner.
  std::vector<std::unique_ptr<FileLock>> locks;
  for (RegRoot root : {RegRoot::kClassesRoot, RegRoot::kCurrentUser, RegRoot::kLocalMachine}) {
    locks.push_back(std::make_unique<FileLock>(RegHiveFile(root) + ".lock", true, false));
    if (!locks.back()->locked()) return false;  // a writer may be between its two steps
  }
  const std::string folder = PrefixPath("registry");
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  // Names are gathered first and unlinked afterwards, because removing entries while readdir walks
  // the folder could affect what it returns.
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (IsNewFileName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  for (const std::string& name : names) {
    // Unlinking relative to the open folder acts on the folder that was listed, even if its path
    // has changed since.
    if (unlinkat(dirfd(dir), name.c_str(), 0) == 0) {
      std::fprintf(stderr, "kivelo registry: removed %s/%s, left by a writer that was ended\n",
                   folder.c_str(), name.c_str());
    }
  }
  closedir(dir);
  return true;
}

bool RegKeyExists(RegRoot root, std::u16string_view path, RegView view) {
  auto stored = StoredPath(root, path, view, true);
  if (!stored) return false;
  // An empty stored path is the root itself, which exists even before its hive file does.
  if (stored->empty()) return true;
  bool found = false;
  // The status is dropped: a hive that cannot be locked or parsed leaves `found` false, the same
  // answer as for a missing key.
  WithHive(root, Access::kShared, [&](RegHive& hive, bool*) {
    found = hive.Find(*stored) != nullptr;
    return RegStatus::kOk;
  });
  return found;
}

RegStatus RegCreateKey(RegRoot root, std::u16string_view path, RegView view) {
  auto stored = StoredPath(root, path, view, false);
  if (!stored) return RegStatus::kInvalid;
  return WithHive(root, Access::kExclusive, [&](RegHive& hive, bool* changed) {
    // An existing key is success and causes no save. Create also makes the missing parents.
    if (hive.Find(*stored) == nullptr) {
      hive.Create(*stored);
      *changed = true;
    }
    return RegStatus::kOk;
  });
}

RegStatus RegGetValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                      RegValue* out, RegView view) {
  auto stored = StoredPath(root, path, view, false);
  if (!stored) return RegStatus::kInvalid;
  return WithHive(root, Access::kShared, [&](RegHive& hive, bool*) {
    const RegHiveKey* key = hive.Find(*stored);
    const RegValue* value = key ? key->Find(name) : nullptr;
    // A missing key and a missing value give the same status, and `*out` keeps its old content. On
    // success the value is copied, since the hive is gone once WithHive returns.
    if (value == nullptr) return RegStatus::kNotFound;
    *out = *value;
    return RegStatus::kOk;
  });
}

RegStatus SetRegValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                      const RegValue& value, RegView view, bool replace) {
  auto stored = StoredPath(root, path, view, false);
  if (!stored) return RegStatus::kInvalid;
  return WithHive(root, Access::kExclusive, [&](RegHive& hive, bool* changed) {
    RegHiveKey& key = hive.Create(*stored);
    std::u16string folded = FoldCase(name);
    for (auto& v : key.values) {
      if (FoldCase(v.name) == folded) {
        if (replace && v.value != value) {
          v.value = value;
          *changed = true;
        }
        return RegStatus::kOk;
      }
    }
    key.values.push_back({std::u16string(name), value});
    *changed = true;
    return RegStatus::kOk;
  });
}

RegStatus RegDeleteValue(RegRoot root, std::u16string_view path, std::u16string_view name,
                         RegView view) {
  auto stored = StoredPath(root, path, view, false);
  if (!stored) return RegStatus::kInvalid;
  return WithHive(root, Access::kExclusive, [&](RegHive& hive, bool* changed) {
    RegHiveKey* key = hive.Find(*stored);
    if (key == nullptr) return RegStatus::kNotFound;
    std::u16string folded = FoldCase(name);
    size_t before = key->values.size();
    // The key stays even when its last value goes.
    std::erase_if(key->values, [&](const RegNamedValue& v) { return FoldCase(v.name) == folded; });
    *changed = key->values.size() != before;
    return *changed ? RegStatus::kOk : RegStatus::kNotFound;
  });
}

RegStatus RegDeleteTree(RegRoot root, std::u16string_view path, RegView view) {
  auto stored = StoredPath(root, path, view, false);
  if (!stored) return RegStatus::kInvalid;
  return WithHive(root, Access::kExclusive, [&](RegHive& hive, bool* changed) {
    *changed = hive.RemoveTree(*stored);
    // kNotFound also keeps WithHive from saving a hive that did not change.
    return *changed ? RegStatus::kOk : RegStatus::kNotFound;
  });
}

// Either output may be null when the caller does not want it. On an error both are left as they
// were.
RegStatus RegEnumKey(RegRoot root, std::u16string_view path, std::vector<std::u16string>* subkeys,
                     std::vector<RegNamedValue>* values, RegView view) {
  auto stored = StoredPath(root, path, view, true);
  if (!stored) return RegStatus::kInvalid;
  return WithHive(root, Access::kShared, [&](RegHive& hive, bool*) {
    const RegHiveKey* key = hive.Find(*stored);
    // A root without an entry of its own can still have subkeys, so it is listed with no values
    // instead of being reported missing.
    if (key == nullptr && !stored->empty()) return RegStatus::kNotFound;
    if (subkeys) *subkeys = hive.Children(*stored);
    if (values) *values = key ? key->values : std::vector<RegNamedValue>{};
    return RegStatus::kOk;
  });
}

}  // namespace kivelo::platform
