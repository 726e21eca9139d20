/*
 * Keeps one settings object behind a mutex and copies it whole in both directions.
 */
#include "net/transfer_settings.h"

#include <mutex>

namespace kivelo {
namespace {

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

TransferSettings& Settings() {
  static TransferSettings settings;
  return settings;
}

}  // namespace

TransferSettings GetTransferSettings() {
  std::lock_guard<std::mutex> hold(SettingsLock());
  // The copy is made before the lock is released, so no half-updated mix gets out.
  return Settings();
}

void SetTransferSettings(const TransferSettings& settings) {
  std::lock_guard<std::mutex> hold(SettingsLock());
  Settings() = settings;
}

}  // namespace kivelo
