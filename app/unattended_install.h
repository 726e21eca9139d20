// The unattended installation: the whole road of the window's pages without a window, every
// question answered by the command line. Bound to the thread that runs it, which plays the
// main window's part on its GLib loop.
#pragma once

#include "app/embedded_package.h"
#include "app/progress_output.h"
#include "app/unattended_options.h"

namespace kivelo {

class DataDelivery;
class InstallService;

// `package` is the installer's embedded-package resource (the placeholder selects online mode).
// The run drives `service` and sends its reports through `delivery`.
ExitCode RunUnattended(const UnattendedOptions& options, const EmbeddedPackage& package,
                       ProgressOutput& output, InstallService& service, DataDelivery& delivery);

}  // namespace kivelo
