// What the engine's worker steps are given: an immutable RunContext, built on the service's
// thread and copied into each worker, and a RunSink through which they report back. No step
// sees the InstallService; what a step finds travels back in the message records it posts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/install_mode.h"
#include "engine/manifest_trust.h"
#include "net/http_download_to_file.h"
#include "platform/message_window.h"
#include "system/product_registration.h"
#include "util/byte_buffer.h"

namespace kivelo {

// Bytes that any thread may read and none changes, shared without copying.
class SharedBytes {
 public:
  SharedBytes() = default;
  // Bytes that live as long as the process (a compiled-in resource); not copied.
  static SharedBytes Borrow(const uint8_t* data, size_t size);
  static SharedBytes Own(ByteBuffer bytes);

  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::shared_ptr<const uint8_t> data_;
  size_t size_ = 0;
};

// The three directories of a run, as the faces chose them.
struct InstallDirectories {
  std::u16string install;
  std::u16string resource;
  std::u16string game;
};

// Fixed when it is built; every worker holds its own copy.
struct RunContext {
  InstallMode mode = InstallMode::kOnline;
  std::u16string data_dir;
  InstallDirectories dirs;  // each empty until chosen
  std::u16string manifest_url;
  ManifestTrust trust;  // what the manifest's signature is checked with
  SharedBytes package;  // the embedded package; empty online
  platform::WindowHandle service_window;
  bool has_settings_file = false;  // the data directory's settings.ini existed at start
  InstalledProductInfo prior_install;

  // An install run's own inputs.
  SharedBytes manifest_copy;  // the manifest text of the list being installed
  // The one-time steps of the service's first run: directories and manifest copy, the move of
  // the themes of an earlier installation.
  bool prepare_workspace = false;
  bool migrate_resources = false;
};

// The steps' way back, shared by every thread of the service's runs (thread-safe): posts to
// the service window, download progress, the count of running threads, the stop at the end of
// the process.
class RunSink : public IHttpDownloadToFileCalback {
 public:
  explicit RunSink(platform::WindowHandle service_window)
      : service_window_(std::move(service_window)) {}

  bool Post(uint32_t id, int64_t wparam = 0,
            std::unique_ptr<platform::MessageRecord> record = nullptr) const {
    return service_window_.Post(id, wparam, std::move(record));
  }

  // Starts `body` as a thread of the run, counted until its UM_WORKER_END (its last message)
  // is handled on the service window, which calls ThreadEnded.
  void StartThread(std::function<void()> body);
  // Service thread: one counted thread is done; true when it was the last.
  bool ThreadEnded() { return workers_.fetch_sub(1) == 1; }
  bool Active() const { return workers_.load() > 0; }

  // The end of the process: the run fetches nothing more and a transfer under way stops.
  void Stop() { stopping_ = true; }
  void Resume() { stopping_ = false; }
  bool Stopping() const { return stopping_.load(); }

  // Downloading thread: posts the step (UM_DOWNLOAD_STEP, wparam 1) to the service window.
  void OnDownloadProgress(int32_t percent, int64_t done, int64_t total, int32_t reserved,
                          const std::u16string& tag) override;
  bool DownloadCancelled() const override { return Stopping(); }

 private:
  platform::WindowHandle service_window_;
  std::atomic<int> workers_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace kivelo
