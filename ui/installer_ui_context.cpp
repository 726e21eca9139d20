/*
 * Assembles the options that fit the toolkit to this installer and creates a UI context from them
 * over the bundled resources.
 */
#include "ui/installer_ui_context.h"

#include "deployment.h"
#include "platform/utf.h"
#include "toolkit/resource_provider.h"
#include "ui/installer_named_ids.h"
#include "ui/scroll_bar_skin.h"
#include "ui/ui_resources.h"

namespace kivelo {

toolkit::UiContext::Options InstallerUiOptions() {
  toolkit::UiContext::Options options;
  options.named_ids = InstallerNamedIds();
  options.skin_classes.emplace(NewScrollbarSkin::kKind, [](const toolkit::ImageLoader& loader) {
    return std::make_unique<NewScrollbarSkin>(loader);
  });
  // The layouts' links name pages of the product's web site by path.
  options.link_origin = "https://" + platform::ToUtf8(deployment::kProductHost);
  return options;
}

std::unique_ptr<toolkit::UiContext> CreateInstallerUiContext(std::string* error) {
  // Registration comes first, because Create reads the UI definition through the provider made
  // below.
  RegisterUiResources();
  return toolkit::UiContext::Create(
      std::make_shared<toolkit::BundleResourceProvider>(kUiResourcePrefix), InstallerUiOptions(),
      error);
}

}  // namespace kivelo
