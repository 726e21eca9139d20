// The installer's UI context: its compiled-in layouts, tables and artwork, and what it adds to
// the toolkit: its named-ID table, its scroll-bar skin kind and the origin of its links.
#pragma once

#include <memory>
#include <string>

#include "toolkit/ui_context.h"

namespace kivelo {

// The toolkit options of the installer's windows, whatever the resources are read from.
toolkit::UiContext::Options InstallerUiOptions();

// Registers the resource bundle and reads the UI definition "uidef:xml_init" from it. Null
// with the reason in `error` when the bundle is incomplete. Call on the UI thread.
std::unique_ptr<toolkit::UiContext> CreateInstallerUiContext(std::string* error);

}  // namespace kivelo
