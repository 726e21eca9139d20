// What an open File does the same on every host; the backends hold what touches the handle.
#include "platform/files.h"

#include <utility>

namespace kivelo::platform {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), error_(std::move(other.error_)) {}

File& File::operator=(File&& other) noexcept {
  std::swap(handle_, other.handle_);
  std::swap(error_, other.error_);
  return *this;
}

File File::Failed(std::string error) {
  File file;
  file.error_ = std::move(error);
  return file;
}

}  // namespace kivelo::platform
