#include "engine/install_presenter.h"

#include <array>

#include "engine/engine_messages.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

using platform::Message;

// What confirming the question about a failure does.
enum class Answer { kQuit, kRetry, kCloseThem };

struct FailureRow {
  InstallFailure failure;
  const char16_t* text;
  Answer answer;
};

constexpr FailureRow kFailures[] = {
    {InstallFailure::kManifest, u"无法连接到服务器", Answer::kQuit},
    {InstallFailure::kManifestUntrusted, u"组件列表未通过签名验证", Answer::kQuit},
    {InstallFailure::kDownload, u"下载文件出错", Answer::kRetry},
    {InstallFailure::kExtract, u"解压文件出错", Answer::kRetry},
    {InstallFailure::kRegister, u"写入注册信息出错", Answer::kRetry},
    {InstallFailure::kProgramsRunning, u"检测到奇乐奇乐正在运行", Answer::kCloseThem},
};

const FailureRow& RowOf(InstallFailure failure) {
  for (const auto& f : kFailures) {
    if (f.failure == failure) return f;
  }
  return kFailures[0];
}

// The question is the failure's line and what confirming does. Made once, never destroyed.
std::u16string_view QuestionOf(InstallFailure failure) {
  static const auto& kQuestions = *[] {
    auto* questions = new std::array<std::u16string, std::size(kFailures)>;
    for (size_t i = 0; i < std::size(kFailures); ++i) {
      const Answer answer = kFailures[i].answer;
      (*questions)[i] = std::u16string(kFailures[i].text) + u"，" +
                        (answer == Answer::kQuit    ? u"确定要退出安装吗？"
                         : answer == Answer::kRetry ? u"需要重试吗？"
                                                    : u"确定要强制关闭并继续安装吗？");
    }
    return questions;
  }();
  return kQuestions[&RowOf(failure) - kFailures];
}

// The rows, in the messages' order. Each reader sees the update with the row's step and status.
constexpr EngineEvent kEvents[] = {
    {UM_MANIFEST_READY, InstallStep::kManifestReady, InstallFailure::kManifest, nullptr, 0, nullptr,
     nullptr, OutputLine::kNew,
     [](InstallPresenter::State&, const Message& m, InstallUpdate& u) {
       if (auto* refused = m.RecordAs<ManifestRefused>(); m.wparam == 0 && refused) {
         u.failure = InstallFailure::kManifestUntrusted;
         u.status = Utf8ToWide(DescribeTrustResult(refused->reason));
       }
     }},
    {UM_MIGRATE_PROGRESS, InstallStep::kMigrate, std::nullopt, u"正在迁移资源文件...",
     UM_MIGRATE_STEP, "migrate", nullptr, OutputLine::kNew,
     [](InstallPresenter::State& s, const Message& m, InstallUpdate& u) {
       auto* r = m.RecordAs<MigrationProgress>();
       if (!r) {
         u = {};
         return;
       }
       u.percent = s.scale.OnMigrate(r->percent);
       u.module = r->source;
     }},
    {UM_DOWNLOAD_PROGRESS, InstallStep::kDownload, InstallFailure::kDownload, u"正在下载文件...", 0,
     "download", nullptr, OutputLine::kPerModule,
     [](InstallPresenter::State& s, const Message& m, InstallUpdate& u) {
       auto* r = m.RecordAs<DownloadProgress>();
       u.module = r ? r->name : u"";
       // Also a failure counts as the download phase seen.
       u.percent = s.scale.OnDownload(m.wparam != 0, r ? r->percent : 0);
       if (m.wparam == 0) return;
       u.first_of_module = u.module != s.downloading;
       s.downloading = u.module;
     }},
    {UM_INSTALL_PROGRESS, InstallStep::kPlaced, InstallFailure::kExtract, nullptr, 0, "placed",
     nullptr, OutputLine::kNew,
     [](InstallPresenter::State&, const Message& m, InstallUpdate& u) {
       if (auto* r = m.RecordAs<InstallProgress>()) u.module = r->name;
     }},
    {UM_EXTRACT_FILE, InstallStep::kExtract, std::nullopt, nullptr, UM_UNZIP_FILE, "extract",
     nullptr, OutputLine::kContinued,
     [](InstallPresenter::State& s, const Message& m, InstallUpdate& u) {
       auto* r = m.RecordAs<TextRecord>();
       if (!r || r->value.empty() || !s.all_downloads_started()) {
         u = {};
         return;
       }
       u.status = u"正在解压文件:" + r->value.substr(r->value.rfind(u'\\') + 1);
     }},
    {UM_EXTRACT_PERCENT, InstallStep::kExtract, std::nullopt, nullptr, 0, "extract", nullptr,
     OutputLine::kContinued,
     [](InstallPresenter::State& s, const Message& m, InstallUpdate& u) {
       u.percent = s.scale.OnExtractPercent(m.wparam, s.all_downloads_started());
       if (!u.percent) u = {};
     }},
    {UM_FINISHING, InstallStep::kFinishing, std::nullopt, nullptr, 0, "finishing",
     u"正在完成安装...", OutputLine::kNew,
     [](InstallPresenter::State& s, const Message&, InstallUpdate& u) {
       u.percent = s.scale.OnFinishing();
     }},
    {UM_FINISHED, InstallStep::kFinished, InstallFailure::kRegister, nullptr, UM_FINISH_DONE,
     nullptr, nullptr, OutputLine::kNew,
     [](InstallPresenter::State&, const Message& m, InstallUpdate& u) {
       u.restart_pending = m.wparam == kFinishedRestartPending;
     }},
    {UM_RUN_ENDED, InstallStep::kRunEnded, std::nullopt, nullptr, 0, nullptr, nullptr,
     OutputLine::kNew,
     [](InstallPresenter::State& s, const Message& m, InstallUpdate& u) {
       u.retry_started = m.wparam != 0;
       // A new run's downloads start afresh.
       s.downloading.clear();
     }},
};

// The steps' outputs are read by step: rows of one step must agree on them.
constexpr bool StepsAgree() {
  for (const EngineEvent& a : kEvents) {
    for (const EngineEvent& b : kEvents) {
      if (a.step == b.step && (a.output != b.output || a.line != b.line)) return false;
    }
  }
  return true;
}
static_assert(StepsAgree(), "rows of one step name one output");

constexpr bool OneRowPerMessage() {
  for (size_t i = 0; i < std::size(kEvents); ++i) {
    if (kEvents[i].id != UM_MANIFEST_READY + i) return false;
  }
  return std::size(kEvents) == UM_MAIN_LAST - UM_MANIFEST_READY + 1;
}
static_assert(OneRowPerMessage(), "a row for each message to the main window, in their order");

InstallUpdate Failed(InstallFailure failure, std::u16string module = {}) {
  InstallUpdate u;
  u.step = InstallStep::kFailed;
  u.failure = failure;
  u.module = std::move(module);
  return u;
}

}  // namespace

std::u16string_view FailureText(InstallFailure failure) { return RowOf(failure).text; }
bool IsManifestFailure(InstallFailure failure) {
  return failure == InstallFailure::kManifest || failure == InstallFailure::kManifestUntrusted;
}

std::u16string_view RestartNotice() { return u"部分文件正在使用，重新启动计算机后完成安装"; }
std::u16string_view FailureQuestion(InstallFailure failure) { return QuestionOf(failure); }

std::span<const EngineEvent> EngineEvents() { return kEvents; }

const EngineEvent* FindEngineEvent(uint32_t id) {
  for (const EngineEvent& e : kEvents) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

const EngineEvent* FindEngineEventForwardedFrom(uint32_t worker_id) {
  if (worker_id == 0) return nullptr;
  for (const EngineEvent& e : kEvents) {
    if (e.forwarded_from == worker_id) return &e;
  }
  return nullptr;
}

const EngineEvent* FindEngineEventOf(InstallStep step) {
  for (const EngineEvent& e : kEvents) {
    if (e.step == step) return &e;
  }
  return nullptr;
}

InstallPresenter::InstallPresenter(std::function<bool()> all_downloads_started) {
  state_.all_downloads_started = std::move(all_downloads_started);
}

InstallUpdate InstallPresenter::OnMessage(const Message& m) {
  owner_.Check();
  const EngineEvent* event = FindEngineEvent(m.id);
  if (event == nullptr) return {};
  InstallUpdate u;
  u.step = event->step;
  if (event->status) u.status = event->status;
  event->read(state_, m, u);
  if (m.wparam != 0 || !event->failure) return u;
  // A failure keeps the module, and a status only of its own (what a refused manifest's check
  // found).
  InstallUpdate failed = Failed(u.failure.value_or(*event->failure), std::move(u.module));
  if (u.failure) failed.status = std::move(u.status);
  return failed;
}

}  // namespace kivelo
