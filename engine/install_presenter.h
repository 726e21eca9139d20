// InstallPresenter: what the installer's two faces (the window and the unattended mode) make of
// the install service's messages. Each message becomes one InstallUpdate: the step it marks,
// the overall percentage on the progress scale when it moves, the status line when it
// changes, and the failure to put to the user. The faces only show it; neither switches over
// the service's messages itself. Every message is a row of one table (EngineEvents): how its
// parameters are read, what it means to the faces, what the unattended mode writes of it and
// which worker message the service passes on as it.
//
// Bound to the thread that receives the service's messages (checked). No UI.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/progress_scale.h"
#include "platform/message_window.h"
#include "platform/thread_checker.h"

namespace kivelo {

// What went wrong, as the user is told. Stable numbers.
enum class InstallFailure : int {
  kManifest = 0,         // the manifest could not be had
  kDownload = 1,         // a package (or configuration file) download or check
  kExtract = 2,          // a package's placement
  kRegister = 3,         // the finishing steps could not register the product
  kProgramsRunning = 4,  // the product runs and must be closed first
  // the manifest came, but its signature, signing time or package digests failed the check
  kManifestUntrusted = 5,
};

// The failures of the manifest request, which the waiting page answers (retry or quit).
bool IsManifestFailure(InstallFailure failure);

// The failure in a line ("下载文件出错"): the unattended mode's message.
std::u16string_view FailureText(InstallFailure failure);
// What both faces tell at the end when files in use were set aside: a restart of the system
// finishes the installation.
std::u16string_view RestartNotice();
// The question the window asks about it ("下载文件出错，需要重试吗？"); confirming retries (for
// the manifest and running programs: quits, or closes them).
std::u16string_view FailureQuestion(InstallFailure failure);

enum class InstallStep {
  kNone,           // a message of no interest to the faces
  kManifestReady,  // the module list stands (a failed request comes as kFailed)
  kMigrate,
  kDownload,
  kPlaced,
  kExtract,
  kFinishing,
  kFinished,  // installed and registered
  kFailed,    // `failure` says what
  kRunEnded,  // every thread of a run has ended; `retry_started` when a retry begins now
};

struct InstallUpdate {
  InstallStep step = InstallStep::kNone;
  std::optional<int> percent;  // the overall percentage, when it moves
  // the new status line, when it changes; for kManifestUntrusted what the check found
  std::optional<std::u16string> status;
  std::u16string module;         // the module (or for kMigrate the folder) concerned
  bool first_of_module = false;  // kDownload: the first step of this module's download
  std::optional<InstallFailure> failure;
  bool retry_started = false;
  bool restart_pending = false;  // kFinished: files in use are replaced at the system's restart

  bool operator==(const InstallUpdate&) const = default;
};

class InstallPresenter {
 public:
  // What the event table's readers keep from one message to the next.
  struct State {
    // Whether the run has issued every download yet: extraction shows only from then on.
    std::function<bool()> all_downloads_started;
    ProgressScale scale;
    std::u16string downloading;  // the module of the last download step of this run
  };

  // `all_downloads_started` answers State::all_downloads_started (the service's
  // AllDownloadsStarted).
  explicit InstallPresenter(std::function<bool()> all_downloads_started);

  // One of the service's UM_* messages to the main window; kNone for a message not in the
  // table.
  InstallUpdate OnMessage(const platform::Message& message);

 private:
  platform::ThreadChecker owner_{"InstallPresenter"};
  State state_;
};

// How the unattended mode's output event of a step stands to the one before.
enum class OutputLine {
  kNew,        // a line of its own
  kContinued,  // continues the step before (the extraction's file names and percentages)
  kPerModule,  // a line of its own for each module's first step (the downloads)
};

// One of the service's messages to the main window (engine_messages.h).
struct EngineEvent {
  uint32_t id;
  // What it is to the faces; the reader may make it kNone (nothing to show) or, through the
  // failure column, kFailed.
  InstallStep step;
  // What the message is with wparam 0, when that is a failure; the reader may name another
  // in InstallUpdate::failure (a refused manifest).
  std::optional<InstallFailure> failure;
  // The status line it sets, if any.
  const char16_t* status;
  // The worker message the service passes on as this one, wparam and record unchanged; 0 when
  // the service makes it itself.
  uint32_t forwarded_from;
  // The unattended mode's output event of the step: its name (null: the face's own handler
  // answers the step), its text when the update has no status, and its line.
  const char* output;
  const char16_t* output_text;
  OutputLine line;
  // Reads the record and the wparam into `update`, which comes with the step and the status
  // set.
  void (*read)(InstallPresenter::State& state, const platform::Message& message,
               InstallUpdate& update);
};

std::span<const EngineEvent> EngineEvents();
// The row of the message `id`, of the message the service makes of the worker message
// `worker_id`, or of the first message of step `step`; null when there is none.
const EngineEvent* FindEngineEvent(uint32_t id);
const EngineEvent* FindEngineEventForwardedFrom(uint32_t worker_id);
const EngineEvent* FindEngineEventOf(InstallStep step);

}  // namespace kivelo
