// The install pipeline's extraction sink: turns extraction notifications into the unzip
// messages of the install service's window. Bound to the thread that creates it: it lives on
// the stack of the extracting thread for one extraction (checked).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "extract/extract_callback.h"
#include "extract/unzip_message_target.h"
#include "platform/thread_checker.h"

namespace kivelo {

// Message numbers fixed by the engine's window procedure (WM_USER+6 and WM_USER+7).
inline constexpr uint32_t UM_UNZIP_FILE = 1030;
inline constexpr uint32_t UM_UNZIP_PROGRESS = 1031;

class Kivelo7z : public ExtractCallback {
 public:
  // A silent sink: no window, message numbers 0; extracting with it gives no notification.
  Kivelo7z() = default;
  // A sink bound to `window` (not owned; it must outlive the extraction). `tag` travels with
  // every progress message (the pipeline passes the component's name).
  Kivelo7z(UnzipMessageTarget* window, std::u16string tag);

  bool HasWindow() const { return window_ != nullptr; }
  uint64_t total() const { return total_; }

  void OnTotal(uint64_t total, std::u16string_view archive_path) override;
  // Posts UM_UNZIP_PROGRESS with the percent of the total written so far and a copy of the tag.
  void OnRatio(uint64_t consumed, uint64_t produced) override;
  // Posts UM_UNZIP_FILE with a copy of the path.
  void OnItemDone(std::u16string_view path, uint64_t size) override;
  // Posts UM_UNZIP_FILE with an empty text.
  void OnArchiveDone() override;

 private:
  uint32_t file_message_ = 0;
  uint32_t progress_message_ = 0;
  UnzipMessageTarget* window_ = nullptr;
  std::u16string tag_;
  uint64_t total_ = 0;
  platform::ThreadChecker thread_{"Kivelo7z"};
};

}  // namespace kivelo
