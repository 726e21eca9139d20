#include "platform/in_use_retry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace kivelo::platform {
namespace {

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

InUseRetrySettings& Settings() {
  static InUseRetrySettings settings;
  return settings;
}

std::atomic<bool> removals_at_restart{false};

}  // namespace

InUseRetrySettings GetInUseRetrySettings() {
  std::lock_guard<std::mutex> hold(SettingsLock());
  return Settings();
}

void SetInUseRetrySettings(const InUseRetrySettings& settings) {
  std::lock_guard<std::mutex> hold(SettingsLock());
  Settings() = settings;
}

std::optional<unsigned> PauseBeforeNextAttempt(Attempt last, int attempts, unsigned elapsed_ms,
                                               const InUseRetrySettings& settings) {
  if (last != Attempt::kInUse || elapsed_ms >= settings.total_ms) return std::nullopt;
  // Doubling from the first pause; the shift is bounded so that it cannot overflow.
  const int doublings = std::clamp(attempts - 1, 0, 20);
  const unsigned long long doubled = static_cast<unsigned long long>(settings.first_pause_ms)
                                     << doublings;
  const unsigned pause = unsigned(std::min<unsigned long long>(doubled, settings.longest_pause_ms));
  // The last pause is cut so that the last attempt comes at the total, not after it.
  return std::min(pause, settings.total_ms - elapsed_ms);
}

Attempt RetryWhileInUse(const std::function<Attempt()>& attempt) {
  const InUseRetrySettings settings = GetInUseRetrySettings();
  const auto start = std::chrono::steady_clock::now();
  for (int attempts = 1;; ++attempts) {
    const Attempt result = attempt();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::optional<unsigned> pause =
        PauseBeforeNextAttempt(result, attempts, unsigned(elapsed.count()), settings);
    if (!pause) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(*pause));
  }
}

void NoteRemovalAtRestart() { removals_at_restart = true; }

bool RemovalsWaitForRestart() { return removals_at_restart; }

}  // namespace kivelo::platform
