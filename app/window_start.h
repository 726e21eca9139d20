// The installer started without options: its window. Runs on the process's main thread,
// which becomes the UI thread.
#pragma once

#include "app/unattended_install.h"

namespace kivelo {

class DataDelivery;
class InstallService;

// Start-up in order (after EnterExecutableDirectory, which main runs for both modes): display and
// UI resources, the single-instance guard (a second installer shows "安装程序已经启动！" and ends
// with 0), the report service, then the main window and its loop (1 when it ends). Returns the
// process's exit code. The window drives `service` and sends its reports through `delivery`.
int RunWindowInstaller(const EmbeddedPackage& package, InstallService& service,
                       DataDelivery& delivery);

}  // namespace kivelo
