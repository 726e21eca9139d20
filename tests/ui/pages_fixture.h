// The main window's layout loaded headless over a real catalogue: the demo repository served
// by the dev server, the manifest requested by the install service as the window would, and
// helpers to switch pages and click elements the way the pointer does.
#pragma once

#include <memory>
#include <string>

#include "tests/engine/engine_fixture.h"
#include "toolkit/ui_context.h"
#include "toolkit/ui_window.h"

namespace kivelo::test {

class PagesTest : public EngineTest {
 protected:
  void SetUp() override;

  // Starts the repository, then (after `before_manifest`, which may change the repository or
  // the machine) initialises the service and waits for its catalogue.
  void LoadCatalogue(const std::function<void()>& before_manifest = {});
  // Shows page `index` of the tab control and waits until its slide has ended.
  void ShowPage(const char* tab, int index);
  // A press and release in the middle of `element`, which must be the element hit there (so it
  // is shown, enabled and not covered).
  void Click(toolkit::Element* element);

  std::unique_ptr<toolkit::UiContext> context_;
  std::unique_ptr<toolkit::UiWindow> window_;
};

}  // namespace kivelo::test
