/*
 * Turns extraction notifications into messages posted to a window, each carrying its own copy of
 * the text. OnTotal has to come before OnRatio, which divides by the total it stored.
 */
#include "extract/kivelo_7z.h"

#include <memory>
#include <utility>

namespace kivelo {

Kivelo7z::Kivelo7z(UnzipMessageTarget* window, std::u16string tag)
    : file_message_(UM_UNZIP_FILE),
      progress_message_(UM_UNZIP_PROGRESS),
      window_(window),
      tag_(std::move(tag)) {}

void Kivelo7z::OnTotal(uint64_t total, std::u16string_view /*archive_path*/) {
  thread_.Check();
  total_ = total;
}

void Kivelo7z::OnRatio(uint64_t /*consumed*/, uint64_t produced) {
  thread_.Check();
  if (window_ == nullptr || progress_message_ == 0) return;
  // Bytes written against the uncompressed total, so a finished archive shows 100 whatever
  // its compression ratio.
  uint32_t percent = 0;
  // With a total of 0 (only empty files, say) the percent stays 0 and nothing is divided.
  if (total_ != 0) {
    double ratio = static_cast<double>(produced) / static_cast<double>(total_) * 100.0;
    // Capped before the cast, which rounds down: 999 of 1000 bytes gives 99.
    percent = ratio >= 100.0 ? 100u : static_cast<uint32_t>(ratio);
  }
  window_->PostValueMessage(progress_message_, percent, std::make_unique<std::u16string>(tag_));
}

void Kivelo7z::OnItemDone(std::u16string_view path, uint64_t /*size*/) {
  if (window_ == nullptr || file_message_ == 0) return;
  window_->PostTextMessage(file_message_, std::make_unique<std::u16string>(path));
}

void Kivelo7z::OnArchiveDone() {
  if (window_ == nullptr || file_message_ == 0) return;
  // Shares its message number with OnItemDone; only the empty text tells the end from a path.
  window_->PostTextMessage(file_message_, std::make_unique<std::u16string>());
}

}  // namespace kivelo
