// The main window's page flow and progress page, headless, with the install service talking to
// the dev server: the questions go to an answer hook that records them.
#include "ui/main_dlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_messages.h"
#include "engine/install_service.h"
#include "platform/message_window.h"
#include "report/data_delivery.h"
#include "system/product_registration.h"
#include "tests/support/demo_server.h"
#include "toolkit/controls.h"
#include "toolkit/tab_ctrl.h"
#include "ui/installer_ui_context.h"
#include "util/reg_util.h"

namespace kivelo {
namespace {

using namespace std::chrono_literals;

class MainDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo_.Start(KIVELO_REPO_BUILDER));
    std::string error;
    context_ = CreateInstallerUiContext(&error);
    ASSERT_TRUE(context_) << error;
    dlg_ = std::make_unique<CMainDlg>(*context_, service_, delivery_, nullptr, 0);
    ASSERT_TRUE(dlg_->Create(false, &error)) << error;
    dlg_->SetAskHook([this](const std::u16string& message) {
      asked_.push_back(message);
      return answer_;
    });
  }
  int Page() { return dlg_->ui().FindByName<toolkit::TabCtrl>("tab_main")->cur_sel(); }
  std::u16string Text(const char* name) { return dlg_->ui().FindByName(name)->text(); }
  int Bar() { return dlg_->ui().FindByName<toolkit::Progress>("progress")->value(); }
  void Pump(std::chrono::milliseconds how_long) {
    platform::PumpMessagesUntil([] { return false; }, unsigned(how_long.count()));
  }

  test::DemoServer demo_;
  InstallService service_;
  DataDelivery delivery_;
  std::unique_ptr<toolkit::UiContext> context_;
  std::unique_ptr<CMainDlg> dlg_;
  std::vector<std::u16string> asked_;
  int answer_ = 1;
};

TEST_F(MainDlgTest, WaitingPageLastsFourSecondsThenTheComponentsShow) {
  const auto start = std::chrono::steady_clock::now();
  dlg_->OnInitDialog();
  dlg_->StartService();
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return Page() == 1; }, 15000));
  // The demo manifest arrives well within the wait, which is kept all the same.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 4000ms);
  EXPECT_EQ(Text("text_main_version"), u"v" + service_.MainVersion());
  EXPECT_FALSE(dlg_->ui().FindByName("animate_request_install_menifest")->visible());
  EXPECT_TRUE(asked_.empty());

  // Closing before the end asks; "继续安装" keeps the window, "退出" ends it.
  answer_ = 1;
  dlg_->OnCloseRequest();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], u"正在安装中，确定要退出吗？");
  EXPECT_FALSE(dlg_->destroyed());
  answer_ = 0;
  dlg_->OnCloseRequest();
  EXPECT_TRUE(dlg_->destroyed());
}

TEST_F(MainDlgTest, ProgressPageMapsThePhasesOntoOneBar) {
  dlg_->OnInitDialog();
  dlg_->StartService();
  const platform::WindowHandle main = dlg_->handle();
  auto post_percent = [&](uint32_t id, auto record) {
    main.Post(id, 1, std::make_unique<decltype(record)>(record));
    Pump(50ms);
  };
  EXPECT_EQ(Text("text_installing"), u"安装即将开始...");
  MigrationProgress migrate;
  migrate.percent = 50;
  post_percent(UM_MIGRATE_PROGRESS, migrate);
  EXPECT_EQ(Bar(), 5);
  EXPECT_EQ(Text("text_percent"), u"5%");
  EXPECT_EQ(Text("text_installing"), u"正在迁移资源文件...");

  DownloadProgress download;
  download.percent = 50;
  post_percent(UM_DOWNLOAD_PROGRESS, download);
  EXPECT_EQ(Bar(), 50);  // 10 + 50 x 0.8
  EXPECT_EQ(Text("text_installing"), u"正在下载文件...");
  download.percent = 250;  // never more than 100
  post_percent(UM_DOWNLOAD_PROGRESS, download);
  EXPECT_EQ(Bar(), 100);
  EXPECT_EQ(Text("text_percent"), u"100%");

  // Before every download has started, extraction notices change nothing.
  main.Post(UM_EXTRACT_PERCENT, 40);
  main.Post(UM_EXTRACT_FILE, 0, std::make_unique<TextRecord>(u"C:\\Kivelo\\Main\\a.dll"));
  Pump(50ms);
  EXPECT_EQ(Bar(), 100);
  EXPECT_EQ(Text("text_installing"), u"正在下载文件...");

  // A failed download asks; "继续安装" starts a new run, "退出" ends the installer.
  answer_ = 0;
  main.Post(UM_DOWNLOAD_PROGRESS, 0, std::make_unique<DownloadProgress>());
  Pump(50ms);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], u"下载文件出错，需要重试吗？");
  EXPECT_TRUE(dlg_->destroyed());
}

// A finishing step that could not register the product is a failure, not the completion page.
TEST_F(MainDlgTest, AFailedRegistrationAsksToRetry) {
  dlg_->OnInitDialog();
  dlg_->StartService();
  answer_ = 0;
  dlg_->handle().Post(UM_FINISHED, 0);
  Pump(50ms);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], u"写入注册信息出错，需要重试吗？");
  EXPECT_TRUE(dlg_->destroyed());
}

// What the user chose on the pages is what the run does: the start-on-boot box unticked leaves
// no Run entry, and the product lands in the install edit's directory.
TEST_F(MainDlgTest, TheRunTakesWhatThePagesShow) {
  dlg_->OnInitDialog();
  dlg_->StartService();
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return Page() == 1; }, 15000));
  dlg_->ui().FindByName("check_first_boot")->OnClick();
  const std::u16string install_dir = dlg_->ui().FindById(1000)->text();
  ASSERT_FALSE(install_dir.empty());
  dlg_->ui().FindByName("btn_next_to_choose_res_directory")->OnClick();
  ASSERT_EQ(Page(), 2) << "the demo selects the wallpapers: their directory is asked";
  dlg_->ui().FindByName("next1")->OnClick();
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return Page() == 4; }, 60000));
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(ReadInstalledProduct().installDir, install_dir);
  EXPECT_EQ(ReadRegStringAt(platform::RegRoot::kCurrentUser, kRunKey, u"kivelo"), u"");
  EXPECT_TRUE(platform::PumpMessagesUntil([&] { return !service_.RunActive(); }, 60000));
}

// The dialog takes its pages from the table in its order, and "tab_main" shows its pages in the
// layout's: each row must sit where the layout has its page.
TEST(MainPageTableTest, RowsFollowTheLayoutsPages) {
  std::string error;
  auto context = CreateInstallerUiContext(&error);
  ASSERT_TRUE(context) << error;
  auto window = toolkit::UiWindow::Load(*context, "LAYOUT:xml_mainwnd", &error);
  ASSERT_TRUE(window) << error;
  auto* tabs = window->FindByName<toolkit::TabCtrl>("tab_main");
  ASSERT_NE(tabs, nullptr);
  const auto rows = MainPageTable();
  ASSERT_EQ(size_t(tabs->page_count()), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].marker);
    EXPECT_NE(tabs->page(int(i))->FindChildByName(rows[i].marker), nullptr)
        << "the layout's page " << i << " is not row " << i << "'s";
  }
}

}  // namespace
}  // namespace kivelo
