/*
 * Builds the shared byte buffers and carries worker results back to the service window as posted
 * messages.
 */
#include "engine/run_context.h"

#include "engine/engine_messages.h"

namespace kivelo {

SharedBytes SharedBytes::Borrow(const uint8_t* data, size_t size) {
  SharedBytes bytes;
  // The empty deleter leaves the borrowed bytes alone when the last copy goes.
  bytes.data_ = std::shared_ptr<const uint8_t>(data, [](const uint8_t*) {});
  bytes.size_ = data == nullptr ? 0 : size;
  return bytes;
}

SharedBytes SharedBytes::Own(ByteBuffer buffer) {
  auto owner = std::make_shared<const ByteBuffer>(std::move(buffer));
  SharedBytes bytes;
  bytes.size_ = owner->size();
  // Points at the bytes but shares ownership of the whole buffer, which therefore lives as long as
  // any copy.
  bytes.data_ = std::shared_ptr<const uint8_t>(owner, owner->data());
  return bytes;
}

void RunSink::StartThread(std::function<void()> body) {
  // Counted before the start, so a quick thread cannot end uncounted.
  workers_.fetch_add(1);
  platform::StartWorkerThread([window = service_window_, body = std::move(body)] {
    body();
    window.Post(UM_WORKER_END);
  });
}

void RunSink::OnDownloadProgress(int32_t percent, int64_t done, int64_t total, int32_t reserved,
                                 const std::u16string& tag) {
  auto step = std::make_unique<DownloadStepEvent>();
  step->percent = percent;
  step->done = done;
  step->total = total;
  step->reserved = reserved;
  step->name = tag;
  service_window_.Post(UM_DOWNLOAD_STEP, 1, std::move(step));
}

}  // namespace kivelo
