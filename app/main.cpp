// The installer's process entry: the unattended mode when options are given, the window
// otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/embedded_package.h"
#include "app/progress_output.h"
#include "app/start_up.h"
#include "app/unattended_install.h"
#include "app/unattended_options.h"
#include "app/window_start.h"
#include "engine/install_service.h"
#include "net/transfer_settings.h"
#include "platform/instance_guard.h"
#include "platform/library_search.h"
#include "platform/system_info.h"
#include "report/data_delivery.h"

namespace {

// Every way out of the unattended mode: the output written, the console as it was found.
// Worker threads may still run (a report on its way): the process ends without running static
// destructors under them.
[[noreturn]] void End(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  kivelo::RestoreConsole();
  std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  using kivelo::ExitCode;
  // First: the program runs elevated from a download folder, where anyone may have put a DLL
  // named like a system one (the result only says whether the system could do all of it).
  kivelo::platform::RestrictLibrarySearch();
  kivelo::platform::ReturnLargeBlocksWhenFreed();
  std::vector<std::string> args;
  std::string error;
  if (!kivelo::CommandLineArguments(argc, argv, &args, &error)) {
    kivelo::ConnectConsole();
    std::fprintf(stderr, "kivelo-installer: %s\n", error.c_str());
    End(int(ExitCode::kUsage));
  }
  // The install engine and the report service, one each for the process, handed to the face
  // that runs. Never destroyed: every way out ends the process with their threads still there.
  kivelo::InstallService service;
  kivelo::DataDelivery delivery;
  kivelo::UnattendedOptions options;
  if (args.empty()) {
    kivelo::EnterExecutableDirectory();
    const int code = kivelo::RunWindowInstaller(kivelo::FindEmbeddedPackage(), service, delivery);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);  // as below: the report thread may still run
  }
  kivelo::ConnectConsole();
  if (!kivelo::ParseUnattendedOptions(args, &options, &error)) {
    std::fprintf(stderr, "kivelo-installer: %s\n", error.c_str());
    End(int(ExitCode::kUsage));
  }
  if (options.help) {
    std::fputs(kivelo::UnattendedHelp().c_str(), stdout);
    End(0);
  }
  if (!options.log_file.empty() && !kivelo::AppendStderrTo(options.log_file)) {
    std::fprintf(stdout, "kivelo-installer: cannot write the log %s\n", options.log_file.c_str());
    End(int(ExitCode::kUsage));
  }
  // The log is the caller's file, named relative to the caller's folder; everything after it
  // follows the start-up rule of the window.
  kivelo::EnterExecutableDirectory();
  // libcurl's trace is the transfers' debug output: it belongs in the log, not on the terminal.
  kivelo::TransferSettings transfers = kivelo::GetTransferSettings();
  transfers.verbose = !options.log_file.empty();
  kivelo::SetTransferSettings(transfers);
  bool running = false;
  auto guard = kivelo::platform::AcquireInstanceGuard("kiveloinstaller2.0", &running);
  if (!guard) {
    std::fprintf(stderr, "kivelo-installer: %s\n",
                 running ? "安装程序已经启动！" : "创建互斥量错误,程序退出!");
    End(int(running ? ExitCode::kAlreadyRunning : ExitCode::kInternal));
  }
  using Style = kivelo::ProgressOutput::Style;
  Style style = options.json                 ? Style::kJson
                : kivelo::IsTerminal(stdout) ? Style::kBar
                                             : Style::kLines;
  int code;
  {
    kivelo::ProgressOutput output(style, stdout);
    code = int(
        kivelo::RunUnattended(options, kivelo::FindEmbeddedPackage(), output, service, delivery));
  }
  End(code);
}
