// The installer's UI context: its compiled-in layouts, tables and artwork, its named-ID table.
#pragma once

#include <memory>
#include <string>

#include "toolkit/ui_context.h"

namespace kivelo {

// Registers the resource bundle and reads the UI definition "uidef:xml_init" from it. Null
// with the reason in `error` when the bundle is incomplete. Call on the UI thread.
std::unique_ptr<toolkit::UiContext> CreateInstallerUiContext(std::string* error);

}  // namespace kivelo
