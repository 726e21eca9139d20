#include "app/unattended_install.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

#include "app/end_requests.h"
#include "engine/directory_rules.h"
#include "engine/engine_messages.h"
#include "engine/install_presenter.h"
#include "engine/install_service.h"
#include "platform/message_window.h"
#include "platform/thread_checker.h"
#include "platform/user_profile.h"
#include "report/data_delivery.h"
#include "report/installation_reports.h"
#include "report/report_payloads.h"
#include "system/earlier_installation.h"
#include "system/process_control.h"
#include "util/file_util.h"
#include "util/path_check.h"
#include "util/run_temp_folder.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

using platform::Message;

constexpr unsigned kManifestTimeoutMs = 10 * 60 * 1000;
constexpr int kCloseRounds = 10;
constexpr unsigned kClosePauseMs = 200;
// How long an ending installer waits for its reports to leave.
constexpr unsigned kReportWaitMs = 5000;
// The longest quiet spell of a working installation (a setup program runs up to 120 s without
// a word); a stalled transfer fails well before.
constexpr unsigned kQuietLimitMs = 30 * 60 * 1000;
// How long the end waits for the threads of the run (extractions, the finishing steps) to end.
constexpr unsigned kRunEndWaitMs = 180 * 1000;

std::u16string Number(int64_t n) { return Utf8ToWide(std::to_string(n)); }

class Unattended {
 public:
  Unattended(const UnattendedOptions& options, const EmbeddedPackage& package,
             ProgressOutput& output, InstallService& service, DataDelivery& delivery)
      : options_(options),
        package_(package),
        out_(output),
        service_(service),
        delivery_(delivery),
        window_([this](Message& m) { inbox_.push_back(std::move(m)); }) {}

  ExitCode Run() {
    owner_.Check();
    ExitCode code = Steps();
    // Whatever the outcome: no thread of the run is cut off by the end of the process, and
    // what the runs left in the temporary directory goes.
    service().EndRuns(interrupted_ ? kEndRequestWaitMs : kRunEndWaitMs);
    return code;
  }

  // A request from outside to end (a signal, the console): the step under way stops at its
  // next message and the run ends as every other end does.
  void RequestEnd() {
    owner_.Check();
    interrupted_ = true;
  }

  // The session ends: the whole end here, before the system ends the process.
  [[noreturn]] void EndNow() {
    owner_.Check();
    interrupted_ = true;
    service().EndRuns(kEndRequestWaitMs);
    EndProcessNow(int(Interrupted()));
  }

 private:
  ExitCode Steps() {
    // Whose folders and hive, before anything reads or writes one of them.
    if (auto refusal = SystemAccountRefusal(platform::RunsAsLocalSystem(), options_))
      return Fail(ExitCode::kSystemAccount, *refusal);
    const platform::ProfileDecision profile = platform::SettleProfileOwner();
    if (profile.owner == platform::ProfileOwner::kRefused)
      return Fail(ExitCode::kOtherUser,
                  u"the installer runs as another account than the desktop user and cannot "
                  u"reach that user's folders and registry: run it as the desktop user");
    // Without it the configuration, the manifest copy and the reports' settings would be read
    // and written relative to the working directory.
    const std::u16string data_dir = ResolveDataDir();
    if (data_dir.empty()) {
      return Fail(ExitCode::kDirectory,
                  u"no data directory can be made (documents and application data refused)");
    }
    // What installers killed before their end left in the temporary directory.
    RemoveTempFoldersOfEndedRuns();
    delivery_.Start();
    LoadMachineGuid();
    InitParams params;
    params.main_window = window_.handle();
    params.mode = InstallModeFor(package_.data, package_.size);
    if (params.mode == InstallMode::kEmbedded) {
      params.package = SharedBytes::Borrow(package_.data, package_.size);
    }
    params.data_dir = data_dir;
    service().Initialize(params);

    if (ExitCode code = RequestManifest(); code != ExitCode::kInstalled) return code;
    if (ExitCode code = ApplyComponents(); code != ExitCode::kInstalled) return code;
    if (options_.list) {
      PrintList();
      return ExitCode::kInstalled;
    }
    // An empty selection would register a product of nothing.
    const auto& modules = service().Catalogue().modules();
    if (std::none_of(modules.begin(), modules.end(),
                     [](const ModuleInfo& m) { return m.selected; }))
      return Fail(ExitCode::kNothingToDo,
                  u"nothing to install: the module list offers no module, or none was chosen");
    if (ExitCode code = ChooseDirectories(); code != ExitCode::kInstalled) return code;
    if (ExitCode code = CloseRunningPrograms(); code != ExitCode::kInstalled) return code;
    return Install();
  }

  InstallService& service() { return service_; }

  // Waits for the next message for the main window; false at the time-out or an end request.
  bool Next(Message* m, unsigned timeout_ms) {
    owner_.Check();
    if (!platform::PumpMessagesUntil([&] { return !inbox_.empty() || interrupted_; }, timeout_ms) ||
        interrupted_) {
      return false;
    }
    *m = std::move(inbox_.front());
    inbox_.pop_front();
    return true;
  }

  ExitCode Fail(ExitCode code, const std::u16string& text, const std::u16string& module = u"") {
    out_.Emit({"error", std::nullopt, module, text, true, int(code)});
    return code;
  }

  ExitCode Fail(ExitCode code, InstallFailure failure, const std::u16string& module = u"") {
    return Fail(code, std::u16string(FailureText(failure)), module);
  }

  ExitCode Interrupted() {
    return Fail(ExitCode::kInterrupted,
                u"asked to end: the installation stopped before it was done");
  }

  ExitCode RequestManifest() {
    out_.Emit({"manifest", 0, u"", u"正在获取组件列表...", true, std::nullopt});
    service().RequestManifest();
    Message m;
    while (Next(&m, kManifestTimeoutMs)) {
      const InstallUpdate u = presenter_.OnMessage(m);
      if (u.step == InstallStep::kManifestReady) return ExitCode::kInstalled;
      if (u.failure == InstallFailure::kManifestUntrusted) {
        return Fail(ExitCode::kUntrusted,
                    std::u16string(FailureText(*u.failure)) + u": " + u.status.value_or(u""));
      }
      if (u.failure == InstallFailure::kManifest) break;
    }
    if (interrupted_) return Interrupted();
    return Fail(ExitCode::kManifest, InstallFailure::kManifest);
  }

  static bool Offered(const ModuleInfo& m) { return !m.mandatory && !m.isRelation; }

  ExitCode ApplyComponents() {
    if (!options_.components) return ExitCode::kInstalled;
    const auto& modules = service().Catalogue().modules();
    for (const auto& key : *options_.components) {
      bool known = std::any_of(modules.begin(), modules.end(),
                               [&](const ModuleInfo& m) { return m.appPath == key && Offered(m); });
      if (!known) {
        std::u16string offered;
        for (const auto& m : modules) {
          if (Offered(m)) offered += (offered.empty() ? u"" : u", ") + m.appPath;
        }
        return Fail(ExitCode::kUsage, u"unknown component \"" + key + u"\"; offered: " + offered);
      }
    }
    std::vector<ModuleInfo> copy = modules;  // the selection changes the list as it goes
    for (const auto& m : copy) {
      if (!Offered(m)) continue;
      bool wanted = std::find(options_.components->begin(), options_.components->end(),
                              m.appPath) != options_.components->end();
      service().SetModuleSelected(m.appPath, wanted || m.wasInstalled);
    }
    return ExitCode::kInstalled;
  }

  void PrintList() {
    for (const auto& m : service().Catalogue().modules()) {
      std::u16string state;
      auto add = [&](bool on, const char16_t* word) {
        if (on) state += (state.empty() ? u"" : u",") + std::u16string(word);
      };
      add(m.selected, u"selected");
      add(m.mandatory, u"mandatory");
      add(m.isRelation, u"relation");
      add(m.wasInstalled, u"installed");
      if (state.empty()) state = u"-";
      // The manifest's texts are escaped whole, tabs included: the tabs are the columns.
      std::u16string line = (m.id.empty() ? u"-" : EscapeControls(m.id)) + u"\t" +
                            EscapeControls(m.appPath) + u"\t" +
                            (m.widgetver.empty() ? u"-" : EscapeControls(m.widgetver)) + u"\t" +
                            Number(m.packageSize) + u"\t" + Number(m.unzipSize) + u"\t" + state;
      out_.Emit({"list", std::nullopt, m.appPath, line, true, std::nullopt});
      // The empty package file made for the record is not needed by a listing.
      if (GetFileSize64(m.packagePath) == 0) DeleteTree(m.packagePath);
    }
  }

  // Start values and checks as the directory pages give them; the command line replaces the
  // start values.
  ExitCode ChooseDirectories() {
    auto start = [&](const std::optional<std::u16string>& given, DirectoryKind kind) {
      return given ? *given : StartDirectory(service(), kind);
    };
    InstallDirectories& dirs = request_.directories;
    dirs.install = start(options_.install_dir, DirectoryKind::kInstall);
    dirs.resource = start(options_.resource_dir, DirectoryKind::kResource);
    dirs.game = start(options_.game_dir, DirectoryKind::kGame);

    struct Check {
      const char16_t* what;
      const std::u16string& dir;
      DirectoryKind kind;
    };
    const Check checks[] = {
        {u"install", dirs.install, DirectoryKind::kInstall},
        {u"resource", dirs.resource, DirectoryKind::kResource},
        {u"game", dirs.game, DirectoryKind::kGame},
    };
    for (const auto& c : checks) {
      if (!IsDirectoryAsked(service(), c.kind)) continue;
      const int64_t size = RequiredBytes(service(), c.kind);
      const std::u16string refused = CheckDirectory(c.dir, size);
      if (!refused.empty()) return Fail(ExitCode::kDirectory, c.dir + u": " + refused, c.what);
    }
    out_.Emit({"directories", std::nullopt, u"", dirs.install, true, std::nullopt});
    return ExitCode::kInstalled;
  }

  ExitCode CloseRunningPrograms() {
    for (const auto* list : {&service().SuiteProcesses(), &service().WidgetProcesses()}) {
      for (int round = 0; IsAnyProcessRunning(*list); ++round) {
        if (!options_.force_close || round == kCloseRounds) {
          return Fail(ExitCode::kProgramsRunning, InstallFailure::kProgramsRunning);
        }
        out_.Emit({"close", std::nullopt, u"", u"正在关闭奇乐奇乐...", true, std::nullopt});
        KillProcesses(*list);
        // A pause for the ending programs that still hears a request to end.
        if (platform::PumpMessagesUntil([this] { return interrupted_; }, kClosePauseMs)) {
          return Interrupted();
        }
      }
    }
    return ExitCode::kInstalled;
  }

  // A failure of the run: a retry while retries are left, started when every thread of the
  // failed run has ended (UM_RUN_ENDED). Further failures of that run are covered by it.
  std::optional<ExitCode> OnFailure(InstallFailure failure, const std::u16string& module) {
    if (retry_wanted_) return std::nullopt;
    const std::u16string text(FailureText(failure));
    if (retries_left_-- > 0) {
      out_.Emit({"retry", std::nullopt, module, text, true, std::nullopt});
      retry_wanted_ = true;
      return std::nullopt;
    }
    return Fail(ExitCodeOf(failure), text, module);
  }

  static ExitCode ExitCodeOf(InstallFailure failure) {
    switch (failure) {
      case InstallFailure::kDownload:
        return ExitCode::kDownload;
      case InstallFailure::kExtract:
        return ExitCode::kExtract;
      case InstallFailure::kRegister:
        return ExitCode::kNotRegistered;
      case InstallFailure::kManifest:
        return ExitCode::kManifest;
      case InstallFailure::kManifestUntrusted:
        return ExitCode::kUntrusted;
      case InstallFailure::kProgramsRunning:
        return ExitCode::kProgramsRunning;
    }
    return ExitCode::kInternal;
  }

  // The presenter's update as output events; the end of the installation when there is one.
  // The steps that end or restart the run have their handlers; every other step writes the
  // output its event row names.
  std::optional<ExitCode> Show(const InstallUpdate& u) {
    switch (u.step) {
      case InstallStep::kFinished:
        return Finished(u.restart_pending);
      case InstallStep::kFailed:
        return OnFailure(*u.failure, u.module);
      case InstallStep::kRunEnded:
        return OnRunEnded();
      default:
        break;
    }
    const EngineEvent* event = FindEngineEventOf(u.step);
    if (event == nullptr || event->output == nullptr) return std::nullopt;
    const bool new_line = event->line == OutputLine::kNew ||
                          (event->line == OutputLine::kPerModule && u.first_of_module);
    out_.Emit({event->output, u.percent, u.module,
               u.status.value_or(event->output_text ? event->output_text : u""), new_line,
               std::nullopt});
    return std::nullopt;
  }

  std::optional<ExitCode> OnRunEnded() {
    if (retry_wanted_) {
      retry_wanted_ = false;
      service().StartInstall(request_);
      return std::nullopt;
    }
    // Every thread has ended and nothing was reported finished: nothing will come.
    return Fail(ExitCode::kInternal, u"the installation ended without placing every module");
  }

  ExitCode Install() {
    request_.start_on_boot = options_.start_on_boot;
    request_.selection = service().SelectedModules();
    service().StartInstall(request_);
    out_.Emit({"install", 0, u"", u"安装即将开始...", true, std::nullopt});
    retries_left_ = options_.retries;
    Message m;
    // No overall time limit: a slow network is not a failure; a stalled one fails inside the
    // transfer and comes back as a failure message. Every run ends with UM_RUN_ENDED.
    while (Next(&m, kQuietLimitMs)) {
      if (auto code = Show(presenter_.OnMessage(m))) return *code;
    }
    if (interrupted_) return Interrupted();
    return Fail(ExitCode::kInternal, u"the installation stopped reporting");
  }

  // The install and channel reports, as the completion page sends them; a server that is down
  // or hangs delays the end by a few seconds at most.
  void SendReports() {
    delivery_.SetBaseUrl(ReportBaseUrl(service().DataDir()));
    SendInstallationReports(
        delivery_, {LeadingVersionNumber(service().PreviousVersion()), service().ReportModuleIds(),
                    ReadPackageName(), service().MainVersion()});
    bool sent = delivery_.WaitUntilSent(kReportWaitMs);
    out_.Emit({"reports", std::nullopt, u"", sent ? u"sent" : u"not all sent", true, std::nullopt});
  }

  ExitCode Finished(bool restart_pending) {
    SendReports();
    if (restart_pending) {
      out_.Emit(
          {"restart", std::nullopt, u"", std::u16string(RestartNotice()), true, std::nullopt});
    }
    out_.Emit({"finished", 100, u"", u"安装完成", true, int(ExitCode::kInstalled)});
    if (options_.launch) {
      std::u16string launcher = service().LauncherPath();
      bool started = ShellOpenUnelevated(launcher);
      out_.Emit({"launch", std::nullopt, u"", launcher + (started ? u"" : u" (failed)"), true,
                 std::nullopt});
    }
    return ExitCode::kInstalled;
  }

  const UnattendedOptions& options_;
  const EmbeddedPackage package_;
  ProgressOutput& out_;
  InstallService& service_;
  DataDelivery& delivery_;
  platform::ThreadChecker owner_{"Unattended"};
  std::deque<Message> inbox_;
  platform::MessageWindow window_;
  InstallPresenter presenter_{[this] { return service().AllDownloadsStarted(); }};
  // The run's inputs, built step by step; a retry starts the same request again.
  RunRequest request_;
  int retries_left_ = 0;
  bool retry_wanted_ = false;
  bool interrupted_ = false;
};

}  // namespace

ExitCode RunUnattended(const UnattendedOptions& options, const EmbeddedPackage& package,
                       ProgressOutput& output, InstallService& service, DataDelivery& delivery) {
  Unattended run(options, package, output, service, delivery);
  EndRequestWatch watch([&run] { run.RequestEnd(); }, [&run] { run.EndNow(); });
  return run.Run();
}

}  // namespace kivelo
