#include "report/data_delivery.h"

#include "deployment.h"
#include "net/http_post_json.h"
#include "util/profile_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr char16_t kInstallPath[] = u"/collect/install";
constexpr char16_t kChannelPath[] = u"/channel/save";

// Removes one slash at most. The report paths begin with their own, so "host/" and "/channel/save"
// join as "host/channel/save".
std::u16string WithoutTrailingSlash(std::u16string url) {
  if (!url.empty() && url.back() == u'/') url.pop_back();
  return url;
}

// The report thread: sends each report it is handed, in order, and says so to the window.
void ReportThread(const std::shared_ptr<platform::ThreadMessageQueue>& queue,
                  const platform::WindowHandle& window) {
  window.Post(DataDelivery::UM_REPORT_READY);
  for (;;) {
    platform::Message message = queue->Get();
    if (message.id == DataDelivery::UM_REPORT_QUIT) return;
    if (message.id != DataDelivery::UM_REPORT_SEND) continue;
    if (auto* item = message.RecordAs<ReportItem>()) {
      // The result is not looked at: a failed POST is still announced as sent below, or the
      // in-flight count would never fall.
      HttpPostJson(std::move(item->url), std::move(item->body)).Perform();
    }
    message.record.reset();
    window.Post(DataDelivery::UM_REPORT_SENT);
  }
}

}  // namespace

std::u16string ReportBaseUrl(std::u16string_view data_dir) {
  return WithoutTrailingSlash(ReadProfileString(AddBackslash(data_dir) + u"devconfig.ini",
                                                u"report", u"urlreport",
                                                deployment::kReportBaseUrl));
}

DataDelivery::DataDelivery() : base_url_(WithoutTrailingSlash(deployment::kReportBaseUrl)) {}

DataDelivery::~DataDelivery() {
  if (thread_queue_) thread_queue_->Post({UM_REPORT_QUIT, 0, nullptr});
}

void DataDelivery::Start() {
  CheckThread();
  if (window_) return;
  window_ = std::make_unique<platform::MessageWindow>(
      [this](platform::Message& message) { WindowProc(message); });
  thread_queue_ = std::make_shared<platform::ThreadMessageQueue>();
  // The worker holds its own share of the queue and a copy of the window handle, so the queue
  // lives on while the thread uses it.
  platform::StartWorkerThread(
      [queue = thread_queue_, window = window_->handle()] { ReportThread(queue, window); });
}

void DataDelivery::SetBaseUrl(std::u16string base_url) {
  CheckThread();
  base_url_ = WithoutTrailingSlash(std::move(base_url));
}

void DataDelivery::ReportInstall(std::string json) { Queue(kInstallPath, std::move(json)); }

void DataDelivery::ReportChannel(std::string json) { Queue(kChannelPath, std::move(json)); }

void DataDelivery::Queue(std::u16string_view path, std::string json) {
  CheckThread();
  // The URL is fixed here, so a later SetBaseUrl affects only reports queued after it.
  queue_.emplace_back(base_url_ + std::u16string(path), std::move(json));
  Flush();
}

// Does nothing until the worker is ready; the ready message calls it again for what has gathered.
// Each report moves from the list to the in-flight count, so pending() stays the same.
void DataDelivery::Flush() {
  while (ready_ && !queue_.empty()) {
    auto item = std::make_unique<ReportItem>(std::move(queue_.front()));
    queue_.pop_front();
    thread_queue_->Post({UM_REPORT_SEND, 0, std::move(item)});
    ++in_flight_;
  }
}

void DataDelivery::WindowProc(platform::Message& message) {
  switch (message.id) {
    case UM_REPORT_READY:
      ready_ = true;
      Flush();
      break;
    case UM_REPORT_SENT:
      if (in_flight_ > 0) --in_flight_;
      // With two reports in flight, the first answer leaves one pending and the second ends the
      // wait.
      if (waiting_ && pending() == 0) waiting_->Quit();
      break;
    case platform::WM_TIMER:
      if (message.wparam == kWaitTimerId && waiting_) waiting_->Quit();
      break;
    default:
      break;
  }
}

bool DataDelivery::WaitUntilSent(unsigned timeout_ms) {
  CheckThread();
  // A nested call, or one before Start, does not wait but only tells whether anything is pending.
  if (pending() == 0 || !window_ || waiting_) return pending() == 0;
  platform::ModalLoop loop;
  // Set before the loop runs, because WindowProc ends the loop through this pointer, on the last
  // report or on the timer.
  waiting_ = &loop;
  window_->SetTimer(kWaitTimerId, timeout_ms);
  loop.Run();
  window_->KillTimer(kWaitTimerId);
  waiting_ = nullptr;
  return pending() == 0;
}

void DataDelivery::CheckThread() const { owner_.Check(); }

}  // namespace kivelo
