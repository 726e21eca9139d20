// One 0..100 scale over the engine's phases, as the progress display shows it: migration fills
// 0-10, download 10-90 (0-90 without migration), extraction the rest. Bound to the thread that
// receives the engine's messages (checked).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/thread_checker.h"

namespace kivelo {

class ProgressScale {
 public:
  // Each returns the percentage to show (truncated, at most 100), or nothing when the message
  // does not move the display.
  int OnMigrate(int32_t percent);
  // Also a failed download marks the download phase as seen.
  std::optional<int> OnDownload(bool ok, int32_t percent);
  // Extraction percents count only once every download of the run has been issued.
  std::optional<int> OnExtractPercent(int64_t percent, bool all_downloads_started) const;
  int OnFinishing() const { return 100; }

  bool migration_seen() const { return migration_seen_; }
  bool download_seen() const { return download_seen_; }

 private:
  platform::ThreadChecker owner_{"ProgressScale"};
  bool migration_seen_ = false;
  bool download_seen_ = false;
};

}  // namespace kivelo
