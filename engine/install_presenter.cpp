#include "engine/install_presenter.h"

#include "engine/engine_messages.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

struct FailureTexts {
  InstallFailure failure;
  const char16_t* text;
  const char16_t* question;
};

constexpr FailureTexts kFailures[] = {
    {InstallFailure::kManifest, u"无法连接到服务器", u"无法连接到服务器，确定要退出安装吗？"},
    {InstallFailure::kManifestUntrusted, u"组件列表未通过签名验证",
     u"组件列表未通过签名验证，确定要退出安装吗？"},
    {InstallFailure::kDownload, u"下载文件出错", u"下载文件出错，需要重试吗？"},
    {InstallFailure::kExtract, u"解压文件出错", u"解压文件出错，需要重试吗？"},
    {InstallFailure::kRegister, u"写入注册信息出错", u"写入注册信息出错，需要重试吗？"},
    {InstallFailure::kProgramsRunning, u"检测到奇乐奇乐正在运行",
     u"检测到奇乐奇乐正在运行，确定要强制关闭并继续安装吗？"},
};

const FailureTexts& TextsOf(InstallFailure failure) {
  for (const auto& f : kFailures) {
    if (f.failure == failure) return f;
  }
  return kFailures[0];
}

InstallUpdate Failed(InstallFailure failure, std::u16string module = {}) {
  InstallUpdate u;
  u.step = InstallStep::kFailed;
  u.failure = failure;
  u.module = std::move(module);
  return u;
}

}  // namespace

std::u16string_view FailureText(InstallFailure failure) { return TextsOf(failure).text; }
bool IsManifestFailure(InstallFailure failure) {
  return failure == InstallFailure::kManifest || failure == InstallFailure::kManifestUntrusted;
}

std::u16string_view RestartNotice() { return u"部分文件正在使用，重新启动计算机后完成安装"; }
std::u16string_view FailureQuestion(InstallFailure failure) { return TextsOf(failure).question; }

InstallPresenter::InstallPresenter(std::function<bool()> all_downloads_started)
    : all_downloads_started_(std::move(all_downloads_started)) {}

InstallUpdate InstallPresenter::OnMessage(const platform::Message& m) {
  owner_.Check();
  InstallUpdate u;
  const bool ok = m.wparam != 0;
  switch (m.id) {
    case UM_MANIFEST_READY:
      if (auto* refused = m.RecordAs<ManifestRefused>(); !ok && refused) {
        u = Failed(InstallFailure::kManifestUntrusted);
        u.status = Utf8ToWide(DescribeTrustResult(refused->reason));
        return u;
      }
      if (!ok) return Failed(InstallFailure::kManifest);
      u.step = InstallStep::kManifestReady;
      break;
    case UM_MIGRATE_PROGRESS:
      if (auto* r = m.RecordAs<MigrationProgress>()) {
        u.step = InstallStep::kMigrate;
        u.percent = scale_.OnMigrate(r->percent);
        u.status = u"正在迁移资源文件...";
        u.module = r->source;
      }
      break;
    case UM_DOWNLOAD_PROGRESS: {
      auto* r = m.RecordAs<DownloadProgress>();
      std::u16string name = r ? r->name : u"";
      // Also a failure counts as the download phase seen.
      std::optional<int> shown = scale_.OnDownload(ok, r ? r->percent : 0);
      if (!ok) return Failed(InstallFailure::kDownload, std::move(name));
      u.step = InstallStep::kDownload;
      u.percent = shown;
      u.status = u"正在下载文件...";
      u.first_of_module = name != downloading_;
      downloading_ = name;
      u.module = std::move(name);
      break;
    }
    case UM_INSTALL_PROGRESS: {
      auto* r = m.RecordAs<InstallProgress>();
      std::u16string name = r ? r->name : u"";
      if (!ok) return Failed(InstallFailure::kExtract, std::move(name));
      u.step = InstallStep::kPlaced;
      u.module = std::move(name);
      break;
    }
    case UM_EXTRACT_FILE:
      if (auto* r = m.RecordAs<TextRecord>(); r && !r->value.empty() && all_downloads_started_()) {
        u.step = InstallStep::kExtract;
        u.status = u"正在解压文件:" + r->value.substr(r->value.rfind(u'\\') + 1);
      }
      break;
    case UM_EXTRACT_PERCENT:
      if (auto shown = scale_.OnExtractPercent(m.wparam, all_downloads_started_())) {
        u.step = InstallStep::kExtract;
        u.percent = shown;
      }
      break;
    case UM_FINISHING:
      u.step = InstallStep::kFinishing;
      u.percent = scale_.OnFinishing();
      break;
    case UM_FINISHED:
      if (!ok) return Failed(InstallFailure::kRegister);
      u.step = InstallStep::kFinished;
      u.restart_pending = m.wparam == kFinishedRestartPending;
      break;
    case UM_RUN_ENDED:
      u.step = InstallStep::kRunEnded;
      u.retry_started = ok;
      // A new run's downloads start afresh.
      downloading_.clear();
      break;
    default:
      break;
  }
  return u;
}

}  // namespace kivelo
