/*
 * Converts each phase's own percentage into its share of one display scale. The two seen flags,
 * set as messages arrive, choose the formula for later phases.
 */
#include "engine/progress_scale.h"

#include <algorithm>
#include <cmath>

namespace kivelo {
namespace {

int Shown(double value) {
  double t = std::trunc(value);
  return int(std::clamp(t, 0.0, 100.0));
}

}  // namespace

int ProgressScale::OnMigrate(int32_t percent) {
  owner_.Check();
  migration_seen_ = true;
  return Shown(percent * 0.1);
}

std::optional<int> ProgressScale::OnDownload(bool ok, int32_t percent) {
  owner_.Check();
  download_seen_ = true;
  if (!ok) return std::nullopt;
  // 50 percent shows as 50 after a migration and as 45 without one.
  return Shown(migration_seen_ ? percent * 0.8 + 10 : percent * 0.9);
}

std::optional<int> ProgressScale::OnExtractPercent(int64_t percent,
                                                   bool all_downloads_started) const {
  owner_.Check();
  if (!all_downloads_started) return std::nullopt;
  double p = double(percent);
  // Extraction at 50 shows 95 after downloads, or 55 after migration alone.
  if (download_seen_) return Shown(p * 0.1 + 90);
  if (migration_seen_) return Shown(p * 0.9 + 10);
  return Shown(p);
}

}  // namespace kivelo
