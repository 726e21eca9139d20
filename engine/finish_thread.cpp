#include <cstdio>

#include "engine/engine_messages.h"
#include "engine/engine_threads.h"
#include "platform/in_use_retry.h"
#include "system/process_control.h"
#include "system/product_registration.h"
#include "system/shell_integration.h"
#include "util/file_util.h"
#include "util/system_util.h"
#include "util/text_util.h"

namespace kivelo {

void FinishThread(FinishInputs in) {
  const std::u16string p = in.dirs.install;
  const std::u16string launcher = AddBackslash(p) + u"Starter.exe";
  // The registration is replaced, never removed first: a pass cut off half way leaves the
  // earlier registration rather than none.
  bool registered = WriteUninstallEntry(p, in.dirs.resource, in.main_version);
  registered &=
      WriteAppKey(p, in.wallpaper_selected ? in.dirs.resource : u"",
                  in.gamecenter_selected ? in.dirs.game : u"", in.main_version, in.data_dir);
  if (in.start_on_boot) {
    registered &= WriteRunEntry(launcher);
  } else {
    RemoveRunEntry();
  }
  RemoveDesktopShortcuts();
  RemoveContextMenuEntry();
  if (IsWindowsVersionAtLeast(6, 1) && !IsWindowsVersionAtLeast(10, 0)) {
    std::u16string exe = in.browser.secondAppNames.empty() ? std::u16string(u"KiveloBrowser.exe")
                                                           : in.browser.secondAppNames.front();
    SetCompatibilityLayer(AddBackslash(AddBackslash(p) + u"KiveloBrowser") + exe);
  }
  registered &= WritePackageName(ModuleBaseName());
  CreateDesktopShortcut(launcher, launcher);
  if (in.start_on_boot) RunServiceCommand(AddBackslash(p) + u"Main\\kiveloservice.exe", u"install");
  CopyWholeFile(AddBackslash(p) + u"uninstall.exe", AddBackslash(p) + u"uninst.exe");
  // Without its registration the next run would not see this installation: a failure.
  if (!registered) std::fprintf(stderr, "kivelo finish: the product could not be registered\n");
  // Files that were in use were set aside; the system's next start removes them.
  const int64_t done = platform::RemovalsWaitForRestart() ? kFinishedRestartPending : 1;
  in.service_window.Post(UM_FINISH_DONE, registered ? done : 0);
}

}  // namespace kivelo
