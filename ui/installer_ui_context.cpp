#include "ui/installer_ui_context.h"

#include "toolkit/named_ids.h"
#include "toolkit/resource_provider.h"
#include "ui/ui_resources.h"

namespace kivelo {

std::unique_ptr<toolkit::UiContext> CreateInstallerUiContext(std::string* error) {
  RegisterUiResources();
  toolkit::UiContext::Options options;
  options.named_ids = toolkit::InstallerNamedIds();
  return toolkit::UiContext::Create(std::make_shared<toolkit::GResourceProvider>(kUiResourcePrefix),
                                    options, error);
}

}  // namespace kivelo
