// The report service: takes report documents on the window thread, queues them, and posts them
// one after another from a thread of its own, so the window never waits for the network.
// Fire and forget: a report that cannot be sent is lost, with a diagnostic line.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/message_window.h"
#include "platform/thread_checker.h"

namespace kivelo {

// One queued report: the full request URL and the UTF-8 JSON body.
class ReportItem : public platform::MessageRecord {
 public:
  ReportItem(std::u16string url, std::string body) : url(std::move(url)), body(std::move(body)) {}
  std::u16string url;
  std::string body;
};

// The base URL of the report server: "urlreport" in section "report" of devconfig.ini in the
// data directory, else the deployment setting. Without a trailing slash.
std::u16string ReportBaseUrl(std::u16string_view data_dir);

// Bound to the window thread: the thread that creates it and calls Start, which must run the
// GLib loop the service window is bound to. Reports queued before the report thread is ready
// wait and leave, in their order, once it is.
class DataDelivery {
 public:
  // Message numbers; stable.
  static constexpr uint32_t UM_REPORT_READY = platform::WM_USER + 1;  // thread -> window
  static constexpr uint32_t UM_REPORT_SEND = platform::WM_USER + 2;   // window -> thread
  static constexpr uint32_t UM_REPORT_SENT = platform::WM_USER + 3;   // thread -> window
  static constexpr uint32_t UM_REPORT_QUIT = 0x0012;                  // ends the thread

  DataDelivery();
  // Ends the report thread once it has finished the report in hand.
  virtual ~DataDelivery();
  DataDelivery(const DataDelivery&) = delete;
  DataDelivery& operator=(const DataDelivery&) = delete;

  // Creates the hidden window and the report thread. Once; at start-up.
  void Start();
  // Where the reports go; the deployment setting until set.
  void SetBaseUrl(std::u16string base_url);

  // Queue a report for "/collect/install" or "/channel/save" and hand the queue on.
  void ReportInstall(std::string json);
  void ReportChannel(std::string json);

  // Runs the window thread's loop until every report queued so far has been sent (its POST
  // answered or failed) or `timeout_ms` has passed; true when none is left. For an ending
  // process that wants its reports out but must not wait for ever on a dead server.
  bool WaitUntilSent(unsigned timeout_ms);

  bool ready() const { return ready_; }
  // Reports queued or in the thread's hands, not yet sent.
  size_t pending() const { return queue_.size() + in_flight_; }

 private:
  static constexpr uint32_t kWaitTimerId = 1;

  void Queue(std::u16string_view path, std::string json);
  void WindowProc(platform::Message& message);
  void Flush();
  void CheckThread() const;

  std::unique_ptr<platform::MessageWindow> window_;
  std::shared_ptr<platform::ThreadMessageQueue> thread_queue_;
  bool ready_ = false;
  std::list<ReportItem> queue_;
  size_t in_flight_ = 0;
  std::u16string base_url_;
  platform::ModalLoop* waiting_ = nullptr;  // the loop WaitUntilSent runs, while it runs
  platform::ThreadChecker owner_{"DataDelivery"};
};

}  // namespace kivelo
