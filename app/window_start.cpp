#include "app/window_start.h"

#include <cstdio>

#include "app/end_requests.h"
#include "app/unattended_options.h"
#include "engine/install_service.h"
#include "platform/instance_guard.h"
#include "platform/message_window.h"
#include "platform/user_profile.h"
#include "platform/utf.h"
#include "report/data_delivery.h"
#include "report/report_payloads.h"
#include "toolkit/host/host_window.h"
#include "ui/installer_ui_context.h"
#include "ui/main_dlg.h"
#include "ui/msg_box.h"
#include "util/run_temp_folder.h"

namespace kivelo {
namespace {

// A box's height (150) and a gap.
constexpr int kSecondNoticeOffset = 170;
// How long the window's close waits for the run's threads (the finishing steps above all).
constexpr unsigned kRunEndWaitMs = 180 * 1000;

bool OpenDisplay() {
  std::string error;
  if (toolkit::InitDisplay(&error)) return true;
  std::fprintf(stderr,
               "kivelo-installer: %s; the window cannot be shown (--silent installs without one, "
               "see --help)\n",
               error.c_str());
  return false;
}

}  // namespace

int RunWindowInstaller(const EmbeddedPackage& package, InstallService& service,
                       DataDelivery& delivery) {
  // First, while this is the only thread: it sets the environment.
  toolkit::DeferDesktopTheme();
  std::string error;
  // The resources first: they start building the font configuration on a thread of its own.
  std::unique_ptr<toolkit::UiContext> ui = CreateInstallerUiContext(&error);
  if (!ui) {
    std::fprintf(stderr, "kivelo-installer: the window's resources are broken: %s\n",
                 error.c_str());
    return int(ExitCode::kInternal);
  }
  bool running = false;
  auto guard = platform::AcquireInstanceGuard("kiveloinstaller2.0", &running);
  if (!guard) {
    if (!running) {
      std::printf("创建互斥量错误,程序退出!\n");
      return 0;
    }
    if (!OpenDisplay()) return int(ExitCode::kNoWindow);
    CMsgBox box(nullptr, u"提示", u"安装程序已经启动！", kMsgBoxNotice);
    // The first instance's own question box may be open in the middle of the screen, just
    // where this one would go: below it, this one is seen as a second box.
    box.SetScreenOffset(0, kSecondNoticeOffset);
    box.DoModal(*ui);
    return 0;
  }
  // Whose folders and hive, before anything reads or writes one of them.
  const platform::ProfileDecision profile = platform::SettleProfileOwner();
  if (profile.owner == platform::ProfileOwner::kRefused) {
    std::fprintf(stderr, "kivelo-installer: %s\n", platform::ToUtf8(profile.message).c_str());
    if (!OpenDisplay()) return int(ExitCode::kNoWindow);
    CMsgBox box(nullptr, u"提示", profile.message, kMsgBoxNotice);
    box.DoModal(*ui);
    return int(ExitCode::kOtherUser);
  }

  // The window's layout and first images load on threads of their own while the display
  // opens (GTK's start, some 30 ms), instead of in turn after it.
  CMainDlg main_window(*ui, service, delivery, package.data, package.size);
  // A request from outside ends the window as its close does, without the question; a
  // question or folder box that is up goes with the window.
  bool ended_on_request = false;
  EndRequestWatch end_requests(
      [&] {
        ended_on_request = true;
        main_window.Destroy();
      },
      [&] {
        main_window.Destroy();
        service.EndRuns(kEndRequestWaitMs);
        EndProcessNow(int(ExitCode::kInterrupted));
      });
  main_window.StartLoading();
  if (!OpenDisplay()) return int(ExitCode::kNoWindow);
  if (!main_window.Create(true, &error)) {
    std::fprintf(stderr, "kivelo-installer: the main window cannot be made: %s\n", error.c_str());
    return int(ExitCode::kInternal);
  }
  platform::ModalLoop loop;
  main_window.SetDestroyHandler([&loop] { loop.Quit(); });
  main_window.OnInitDialog();
  main_window.Show();
  // The rest of the start once the first frame is on screen: the report thread, the machine's
  // identity from the registry, the install service and its manifest request.
  delivery.Start();
  LoadMachineGuid();
  // What installers killed before their end left in the temporary directory.
  RemoveTempFoldersOfEndedRuns();
  main_window.StartService();
  // Every way out destroys the main window, which ends the loop; the code is then 1, or 12
  // when asked to end from outside.
  if (!main_window.destroyed()) loop.Run();
  // No thread of an install run (the finishing steps above all) is cut off by the end.
  service.EndRuns(ended_on_request ? kEndRequestWaitMs : kRunEndWaitMs);
  return ended_on_request ? int(ExitCode::kInterrupted) : 1;
}

}  // namespace kivelo
