/*
 * Ends the installer's window flow: when an update reports the finished step, the page shows
 * itself, tells of a pending restart and queues the installation reports. Attach has to run first,
 * since it looks up the elements that OnUpdate changes; those the window lacks are skipped. The
 * finish button starts the launcher and destroys the dialog.
 */
#include "ui/done_page.h"

#include <string>

#include "engine/install_service.h"
#include "report/data_delivery.h"
#include "report/installation_reports.h"
#include "report/report_payloads.h"
#include "system/earlier_installation.h"
#include "system/process_control.h"
#include "system/product_registration.h"
#include "toolkit/animate_image.h"
#include "ui/main_dlg.h"

namespace kivelo {

void DonePage::Attach(toolkit::UiWindow& w) {
  finished_ = w.FindByName<toolkit::AnimateImage>("animate_install_finished");
  btn_min_ = w.FindByName("btn_min");
  btn_close_ = w.FindByName("btn_close");
  OnCommand(w, "btn_finished", [this] {
    const std::u16string launcher = dlg_.service().LauncherPath();
    // The plain start is the fallback, tried when the unelevated one returns false.
    if (!ShellOpenUnelevated(launcher)) ShellOpen(launcher);
    dlg_.Destroy();
  });
}

void DonePage::OnUpdate(const InstallUpdate& u) {
  if (u.step != InstallStep::kFinished) return;
  if (finished_) {
    finished_->Start();
    finished_->SetVisible(true);
  }
  dlg_.ShowPage(*this);
  if (btn_min_) btn_min_->SetAttribute("pos", "-60,0");
  if (btn_close_) btn_close_->SetVisible(true);
  if (u.restart_pending) dlg_.Ask(std::u16string(RestartNotice()));
  // Queued to the report service's thread; the window does not wait for them.
  const InstallService& service = dlg_.service();
  DataDelivery& delivery = dlg_.delivery();
  delivery.SetBaseUrl(ReportBaseUrl(service.DataDir()));
  SendInstallationReports(
      delivery, {LeadingVersionNumber(service.PreviousVersion()), service.ReportModuleIds(),
                 ReadPackageName(), service.MainVersion()});
}

}  // namespace kivelo
