// The installer's process entry: the unattended mode when options are given, the window
// otherwise.
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/progress_output.h"
#include "app/start_up.h"
#include "app/unattended_install.h"
#include "app/unattended_options.h"
#include "app/window_start.h"
#include "net/transfer_settings.h"
#include "platform/instance_guard.h"

// Generated with the executable's resources.
extern "C" void kivelo_package_register_resource(void);
extern "C" GResource* kivelo_package_get_resource(void);

namespace {

// The package resource as compiled in; it lives as long as the process.
kivelo::EmbeddedPackage FindEmbeddedPackage() {
  kivelo_package_register_resource();
  GBytes* bytes = g_resource_lookup_data(kivelo_package_get_resource(), "/kivelo/rcdata/114",
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return {};
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes, &size);
  return {static_cast<const uint8_t*>(data), uint32_t(size)};
}

}  // namespace

int main(int argc, char** argv) {
  using kivelo::ExitCode;
  std::vector<std::string> args(argv + 1, argv + argc);
  kivelo::UnattendedOptions options;
  std::string error;
  if (args.empty()) {
    kivelo::EnterExecutableDirectory();
    const int code = kivelo::RunWindowInstaller(FindEmbeddedPackage());
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);  // as below: the report thread may still run
  }
  if (!kivelo::ParseUnattendedOptions(args, &options, &error)) {
    std::fprintf(stderr, "kivelo-installer: %s\n", error.c_str());
    return int(ExitCode::kUsage);
  }
  if (options.help) {
    std::fputs(kivelo::kUnattendedHelp, stdout);
    return 0;
  }
  if (!options.log_file.empty() && !std::freopen(options.log_file.c_str(), "a", stderr)) {
    std::fprintf(stdout, "kivelo-installer: cannot write the log %s\n", options.log_file.c_str());
    return int(ExitCode::kUsage);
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
    return int(running ? ExitCode::kAlreadyRunning : ExitCode::kInternal);
  }
  using Style = kivelo::ProgressOutput::Style;
  Style style = options.json ? Style::kJson : isatty(STDOUT_FILENO) ? Style::kBar : Style::kLines;
  int code;
  {
    kivelo::ProgressOutput output(style, stdout);
    code = int(kivelo::RunUnattended(options, FindEmbeddedPackage(), output));
  }
  // Worker threads may still run (a report on its way): end without running static destructors
  // under them.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
