// A program file held open from its check to its start, so that the file that was checked is
// the one that runs. The installer starts programs with administrator rights from folders a
// less trusted process may reach; between a check by name and a start by name such a process
// could put another file at the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kivelo::platform {

// Move-only; used by one thread at a time (it may be handed to another). On Windows the file is
// open for reading with read sharing only: while it is held nobody can write, rename or delete
// it, or rename a file over it. On POSIX no such lock exists: the descriptor keeps the file that
// was opened, and IsStillAt tells whether the name still leads to it.
class HeldFile {
 public:
  // Opens the regular file at `path` (a Windows path). Not a link at the name (never
  // followed) and no link on the way in the folders below its drive's root. Nullopt, with a
  // diagnostic line, when it cannot be opened so (missing, a link, a directory, or on Windows
  // still open for writing or deleting by someone else after the wait for files in use,
  // platform/in_use_retry.h).
  static std::optional<HeldFile> Open(std::u16string_view path);

  HeldFile(HeldFile&& other) noexcept
      : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)) {}
  HeldFile& operator=(HeldFile&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(path_, other.path_);
    return *this;
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  // Feeds the file's whole content, from its first byte, to `consume` in pieces of at most
  // 64 KiB, in order, through the held handle (never by name): a digest made of it is the
  // digest of the held file. May be called again. False when a read fails (`consume` may have
  // had part of the content).
  bool ReadAll(const std::function<void(const uint8_t* data, size_t size)>& consume) const;

  // True when the path the file was opened by still leads to this very file (not a copy): the
  // last check before it is started by that path.
  bool IsStillAt() const;

  // The Windows path it was opened by.
  const std::u16string& path() const { return path_; }

 private:
  HeldFile(intptr_t handle, std::u16string path) : handle_(handle), path_(std::move(path)) {}

  static constexpr intptr_t kNoHandle = -1;
  intptr_t handle_ = kNoHandle;
  std::u16string path_;
};

}  // namespace kivelo::platform
