// Message sequences of the install service and what both faces are told to show.
#include "engine/install_presenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_messages.h"
#include "util/text_util.h"

namespace kivelo {

// Feeds sequences of posted window messages to an InstallPresenter and compares the InstallUpdate
// returned for a message with the expected one. A Posted builds the message with its typed record;
// Step, Download, Failure and RunEnded build the expected values. One presenter serves a whole
// case, so phases remembered from earlier messages shape later percentages. PrintTo makes a
// mismatch readable, with a dash for an absent optional; gtest finds it by argument-dependent
// lookup, so it must stay outside the unnamed namespace.
void PrintTo(const InstallUpdate& u, std::ostream* os) {
  *os << "{step " << int(u.step) << ", percent " << (u.percent ? std::to_string(*u.percent) : "-")
      << ", status \"" << (u.status ? WideToUtf8(*u.status) : "-") << "\", module \""
      << WideToUtf8(u.module) << "\", first " << u.first_of_module << ", failure "
      << (u.failure ? std::to_string(int(*u.failure)) : "-") << ", retry " << u.retry_started
      << "}";
}

namespace {

using platform::Message;

// A message as the service posts it to the main window.
struct Posted {
  // The cases fill these members by position, so their order matters: {UM_EXTRACT_PERCENT, 40}
  // puts 40 into wparam, while {UM_MIGRATE_PROGRESS, 0, 50, ...} puts 50 into percent.
  uint32_t id;
  int64_t wparam = 1;
  int32_t percent = 0;       // of the record, when it has one
  std::u16string name = {};  // module, migrated folder or extracted file
  // Not part of the message: the test loop copies it into the answer the presenter's callback
  // gives.
  bool downloads_issued = true;
  bool with_record = true;

  // Attaches the record type that belongs to the id and moves ownership into the message. Ids
  // outside these four travel with a null record, their value being in wparam.
  Message ToMessage() const {
    Message m{id, wparam, nullptr};
    if (!with_record) return m;
    if (id == UM_MIGRATE_PROGRESS) {
      auto r = std::make_unique<MigrationProgress>();
      r->percent = percent, r->source = name;
      m.record = std::move(r);
    } else if (id == UM_DOWNLOAD_PROGRESS) {
      auto r = std::make_unique<DownloadProgress>();
      r->percent = percent, r->name = name;
      m.record = std::move(r);
    } else if (id == UM_INSTALL_PROGRESS) {
      auto r = std::make_unique<InstallProgress>();
      r->percent = percent, r->name = name;
      m.record = std::move(r);
    } else if (id == UM_EXTRACT_FILE) {
      m.record = std::make_unique<TextRecord>(name);
    }
    return m;
  }
};

// An omitted percent or status stays nullopt, which differs from 0 or empty text: an extracted
// file name brings a status and no percent.
InstallUpdate Step(InstallStep step, std::optional<int> percent = std::nullopt,
                   std::optional<std::u16string> status = std::nullopt,
                   std::u16string module = u"") {
  InstallUpdate u;
  u.step = step;
  u.percent = percent;
  u.status = std::move(status);
  u.module = std::move(module);
  return u;
}

// Here percent is the overall bar value the presenter should return, not the record's share: 50
// posted without a migration is expected as 45.
InstallUpdate Download(int percent, std::u16string module, bool first) {
  InstallUpdate u = Step(InstallStep::kDownload, percent, u"正在下载文件...", std::move(module));
  u.first_of_module = first;
  return u;
}

InstallUpdate Failure(InstallFailure failure, std::u16string module = u"") {
  InstallUpdate u = Step(InstallStep::kFailed, std::nullopt, std::nullopt, std::move(module));
  u.failure = failure;
  return u;
}

InstallUpdate FinishedWithRestart() {
  InstallUpdate u = Step(InstallStep::kFinished);
  u.restart_pending = true;
  return u;
}

InstallUpdate RunEnded(bool retry) {
  InstallUpdate u = Step(InstallStep::kRunEnded);
  u.retry_started = retry;
  return u;
}

struct Case {
  const char* name;
  std::vector<std::pair<Posted, InstallUpdate>> steps;
};

const InstallUpdate kNothing;

TEST(InstallPresenterTest, MessageSequencesBecomeUpdates) {
  const Case cases[] = {
      {"manifest",
       {{{UM_MANIFEST_READY, 1}, Step(InstallStep::kManifestReady)},
        {{UM_MANIFEST_READY, 0}, Failure(InstallFailure::kManifest)}}},
      {"migration-then-download-then-extraction",
       {{{UM_MIGRATE_PROGRESS, 0, 50, u"C:\\Old\\theme1"},
         Step(InstallStep::kMigrate, 5, u"正在迁移资源文件...", u"C:\\Old\\theme1")},
        // With a migration the download fills 10-90.
        {{UM_DOWNLOAD_PROGRESS, 1, 50, u"Main"}, Download(50, u"Main", true)},
        {{UM_DOWNLOAD_PROGRESS, 1, 250, u"Main"}, Download(100, u"Main", false)},
        {{UM_EXTRACT_PERCENT, 40}, Step(InstallStep::kExtract, 94)},
        {{UM_EXTRACT_FILE, 0, 0, u"C:\\Kivelo\\Main\\a.dll"},
         Step(InstallStep::kExtract, std::nullopt, u"正在解压文件:a.dll")},
        {{UM_INSTALL_PROGRESS, 1, 100, u"Main"},
         Step(InstallStep::kPlaced, std::nullopt, std::nullopt, u"Main")},
        {{UM_FINISHING, 0}, Step(InstallStep::kFinishing, 100)},
        {{UM_FINISHED, 1}, Step(InstallStep::kFinished)}}},
      {"download-without-migration",
       {{{UM_DOWNLOAD_PROGRESS, 1, 50, u"Main"}, Download(45, u"Main", true)},
        {{UM_DOWNLOAD_PROGRESS, 1, 10, u"WallPaper"}, Download(9, u"WallPaper", true)},
        {{UM_EXTRACT_PERCENT, 50}, Step(InstallStep::kExtract, 95)}}},
      {"extraction-only (every package already there)",
       {{{UM_EXTRACT_PERCENT, 50}, Step(InstallStep::kExtract, 50)}}},
      {"extraction before every download is issued shows nothing",
       {{{UM_EXTRACT_PERCENT, 40, 0, u"", false}, kNothing},
        {{UM_EXTRACT_FILE, 0, 0, u"C:\\Kivelo\\Main\\a.dll", false}, kNothing},
        // The end of an archive is an empty name.
        {{UM_EXTRACT_FILE, 0, 0, u""}, kNothing}}},
      {"failures",
       {{{UM_DOWNLOAD_PROGRESS, 0, 0, u"Main"}, Failure(InstallFailure::kDownload, u"Main")},
        {{UM_INSTALL_PROGRESS, 0, 0, u"Rainmeter"},
         Failure(InstallFailure::kExtract, u"Rainmeter")},
        {{UM_FINISHED, 0}, Failure(InstallFailure::kRegister)}}},
      {"files in use wait for the system's restart",
       {{{UM_FINISHED, kFinishedRestartPending}, FinishedWithRestart()}}},
      {"a failed download still counts as the download phase",
       {{{UM_DOWNLOAD_PROGRESS, 0, 0, u"Main"}, Failure(InstallFailure::kDownload, u"Main")},
        {{UM_EXTRACT_PERCENT, 50}, Step(InstallStep::kExtract, 95)}}},
      {"a new run starts its downloads afresh",
       {{{UM_DOWNLOAD_PROGRESS, 1, 10, u"Main"}, Download(9, u"Main", true)},
        {{UM_RUN_ENDED, 0}, RunEnded(false)},
        {{UM_DOWNLOAD_PROGRESS, 1, 20, u"Main"}, Download(18, u"Main", true)},
        {{UM_RUN_ENDED, 1}, RunEnded(true)}}},
      {"messages of no interest",
       {{{platform::WM_TIMER, 100}, kNothing},
        {{UM_MIGRATE_PROGRESS, 0, 0, u"", true, /*with_record=*/false}, kNothing}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool issued = true;
    InstallPresenter presenter([&] { return issued; });
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const auto& [posted, expected] = c.steps[i];
      issued = posted.downloads_issued;
      EXPECT_EQ(presenter.OnMessage(posted.ToMessage()), expected) << "message " << i;
    }
  }
}

// Every message of the service to the main window has its row, and the service passes on as
// they are exactly the worker messages that need nothing of it.
TEST(InstallPresenterTest, TheEventTableCoversEveryMessage) {
  for (uint32_t id = UM_MANIFEST_READY; id <= UM_MAIN_LAST; ++id) {
    const EngineEvent* event = FindEngineEvent(id);
    ASSERT_NE(event, nullptr) << id;
    EXPECT_EQ(event->id, id);
  }
  EXPECT_EQ(EngineEvents().size(), size_t(UM_MAIN_LAST - UM_MANIFEST_READY + 1));
  EXPECT_EQ(FindEngineEvent(UM_MANIFEST_RESULT), nullptr);
  const std::pair<uint32_t, uint32_t> passed_on[] = {{UM_MIGRATE_STEP, UM_MIGRATE_PROGRESS},
                                                     {UM_UNZIP_FILE, UM_EXTRACT_FILE},
                                                     {UM_FINISH_DONE, UM_FINISHED}};
  for (uint32_t worker = 0; worker <= UM_WORKER_END; ++worker) {
    uint32_t expected = 0;
    for (auto [from, to] : passed_on) expected = from == worker ? to : expected;
    const EngineEvent* event = FindEngineEventForwardedFrom(worker);
    EXPECT_EQ(event ? event->id : 0, expected) << worker;
  }
  for (const EngineEvent& event : EngineEvents()) {
    EXPECT_EQ(FindEngineEventOf(event.step)->output, event.output) << event.id;
  }
}

// The window asks the question; the unattended mode writes the line, which leads it.
TEST(InstallPresenterTest, EachFailureHasItsLineAndQuestion) {
  const std::pair<InstallFailure, std::u16string_view> questions[] = {
      {InstallFailure::kManifest, u"无法连接到服务器，确定要退出安装吗？"},
      {InstallFailure::kManifestUntrusted, u"组件列表未通过签名验证，确定要退出安装吗？"},
      {InstallFailure::kDownload, u"下载文件出错，需要重试吗？"},
      {InstallFailure::kExtract, u"解压文件出错，需要重试吗？"},
      {InstallFailure::kRegister, u"写入注册信息出错，需要重试吗？"},
      {InstallFailure::kProgramsRunning, u"检测到奇乐奇乐正在运行，确定要强制关闭并继续安装吗？"},
  };
  for (const auto& [failure, question] : questions) {
    EXPECT_EQ(FailureQuestion(failure), question);
    EXPECT_EQ(question.substr(0, question.find(u'，')), FailureText(failure));
  }
}

}  // namespace
}  // namespace kivelo
