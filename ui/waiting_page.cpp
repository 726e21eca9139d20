#include "ui/waiting_page.h"

#include <string>

#include "engine/install_service.h"
#include "toolkit/animate_image.h"
#include "ui/main_dlg.h"
#include "ui/msg_box.h"

namespace kivelo {
namespace {

constexpr uint32_t kMinimumWaitTimer = 101;
constexpr unsigned kMinimumWaitMs = 4000;

}  // namespace

void WaitingPage::Attach(toolkit::UiWindow& window) {
  waiting_ = window.FindByName<toolkit::AnimateImage>("animate_request_install_menifest");
}

void WaitingPage::OnServiceReady() {
  dlg_.messages().SetTimer(kMinimumWaitTimer, kMinimumWaitMs);
  dlg_.service().RequestManifest();
}

void WaitingPage::OnTimer(uint32_t id) {
  if (id != kMinimumWaitTimer) return;
  minimum_wait_elapsed_ = true;
  dlg_.messages().KillTimer(kMinimumWaitTimer);
  if (manifest_ready_) Leave();
}

void WaitingPage::OnUpdate(const InstallUpdate& u) {
  if (u.step == InstallStep::kManifestReady) {
    manifest_ready_ = true;
    if (minimum_wait_elapsed_) Leave();
    return;
  }
  if (!u.failure || !IsManifestFailure(*u.failure)) return;
  if (dlg_.Ask(std::u16string(FailureQuestion(*u.failure))) == kMsgBoxConfirm) {
    dlg_.service().RequestManifest();
  } else {
    dlg_.Destroy();
  }
}

void WaitingPage::Leave() {
  if (waiting_) {
    waiting_->Stop();
    waiting_->SetVisible(false);
  }
  dlg_.Enter(PageId::kModules);
}

}  // namespace kivelo
