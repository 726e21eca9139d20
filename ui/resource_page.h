// The resource page: the wallpaper and game directories, asked when those modules are
// selected; "next1" enters the progress page.
#pragma once

#include "ui/main_page.h"

namespace kivelo {

class ResourcePage final : public MainPage {
 public:
  using MainPage::MainPage;
  void Attach(toolkit::UiWindow& window) override;
  // Checks the directories asked for, then shows the page.
  void Enter() override;
};

}  // namespace kivelo
