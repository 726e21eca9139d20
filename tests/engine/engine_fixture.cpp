/*
 * Records the messages the engine sends to a window on the test thread and drives an
 * InstallService against a generated repository on a local server. StartRepository comes first,
 * because manifest edits, package swaps and WriteDevConfig need its directory or server.
 * Initialize then hands over trust_, followed by RequestManifest, the directory and module
 * choices, and RunInstall. The waits pump messages until seen_ or the service shows the expected
 * state, so seen_ is both the log tests inspect and the signal that ends a wait.
 */
#include "tests/engine/engine_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/drives.h"
#include "platform/known_folders.h"
#include "tests/support/signed_manifest.h"
#include "tests/support/test_prefix.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo::test {

namespace fs = std::filesystem;

// Flattens the different record types into one Seen. Fields a record lacks keep their defaults,
// and a message with none of these records is still logged with its id and wparam.
void EngineTest::SetUp() {
  main_window_ = std::make_unique<platform::MessageWindow>([this](platform::Message& m) {
    Seen s;
    s.id = m.id;
    s.wparam = m.wparam;
    if (auto* r = m.RecordAs<DownloadProgress>()) {
      s.name = r->name, s.percent = r->percent, s.done = r->done, s.total = r->total;
    } else if (auto* r = m.RecordAs<InstallProgress>()) {
      s.name = r->name, s.percent = r->percent, s.placed = r->placed, s.selected = r->selected;
    } else if (auto* r = m.RecordAs<MigrationProgress>()) {
      s.name = r->source, s.percent = r->percent, s.index = r->index, s.count = r->count;
    } else if (auto* r = m.RecordAs<TextRecord>()) {
      s.name = r->value;
    } else if (auto* r = m.RecordAs<ManifestRefused>()) {
      s.refused = r->reason;
    }
    seen_.push_back(std::move(s));
  });
}

void EngineTest::TearDown() {
  // Tests that never call StartRepository, such as the embedded one, have no server.
  if (server_) server_->Stop();
}

void EngineTest::StartRepository(size_t payload) {
  repo_dir_ = MakeScratchDir("repo");
  server_ = std::make_unique<DevServer>(repo_dir_, repo_dir_ + "/reports.jsonl");
  ASSERT_TRUE(server_->Start());
  // The builder takes the server's URL as its base, which is why the server is started before
  // there is anything to serve.
  std::string cmd = std::string(KIVELO_REPO_BUILDER) + " --out " + repo_dir_ + " --base-url " +
                    server_->Url("/install/") + " --payload " + std::to_string(payload) +
                    " >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

namespace {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

void EngineTest::EditManifest(const std::function<void(Json::Value&)>& edit) {
  ASSERT_TRUE(EditSignedManifest(repo_dir_ + "/install/widgets_config.kive", edit));
}

std::string EngineTest::DamagePackage(const std::string& app_path) {
  std::string url;
  EditManifest([&](Json::Value& manifest) {
    for (auto& e : manifest) {
      if (e["appPath"].asString() != app_path) continue;
      e.removeMember("md5");
      e.removeMember("sha256");
      url = e["downLoadUrl"].asString();
    }
  });
  EXPECT_FALSE(url.empty()) << app_path;
  // Takes effect only at the next Initialize, so the damage has to be done before that call.
  trust_.require_signature = false;
  const std::string path = repo_dir_ + "/install/packages/" + url.substr(url.rfind('/') + 1);
  std::string good = ReadFileBytes(path);
  std::string bad = good;
  // Changes the middle half only: of 1000 bytes, 250 to 749. XOR with a nonzero value alters every
  // byte it touches while the length, head and tail stay the same.
  for (size_t i = bad.size() / 4; i < bad.size() * 3 / 4; ++i) bad[i] ^= 0x5A;
  WriteFileBytes(path, bad);
  return good;
}

// Goes through EditManifest just to look up the URL. The entry's digests stay as they are, so
// bytes that differ from them need the digests dropped first, as DamagePackage does.
void EngineTest::ServePackage(const std::string& app_path, const std::string& bytes) {
  std::string url;
  EditManifest([&](Json::Value& manifest) {
    for (auto& e : manifest) {
      if (e["appPath"].asString() == app_path) url = e["downLoadUrl"].asString();
    }
  });
  WriteFileBytes(repo_dir_ + "/install/packages/" + url.substr(url.rfind('/') + 1), bytes);
}

bool EngineTest::WaitForRunEnd(unsigned timeout_ms) {
  return platform::PumpMessagesUntil([&] { return !service().RunActive(); }, timeout_ms);
}

std::set<std::string> EngineTest::TempEntries() const {
  std::set<std::string> names;
  std::error_code ec;
  // With the error code given, an unreadable directory yields an empty set instead of throwing.
  // Subfolders are listed by name but not entered.
  for (const auto& entry : fs::directory_iterator(HostPath(platform::TempDirectory()), ec)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void EngineTest::WriteDevConfig() {
  std::string ini = "[install]\nurlrequest=" + server_->Url("/install/") + "\n";
  ASSERT_TRUE(WriteWholeFile(AddBackslash(data_dir_) + u"devconfig.ini", ini));
}

void EngineTest::Initialize(InstallMode mode, const ByteBuffer* package) {
  InitParams p;
  p.main_window = main_window_->handle();
  p.mode = mode;
  p.data_dir = data_dir_;
  p.trust = trust_;
  if (package) {
    p.package = SharedBytes::Own(*package);
  }
  ASSERT_TRUE(service().Initialize(p));
}

// Looks through all of seen_, so a ready message from an earlier request ends the wait at once;
// clear seen_ before asking again. A timeout gives -1, distinct from the 0 of a failed or refused
// manifest.
int64_t EngineTest::RequestManifest() {
  service().RequestManifest();
  EXPECT_TRUE(
      platform::PumpMessagesUntil([&] { return !Received(UM_MANIFEST_READY).empty(); }, 30000));
  auto ready = Received(UM_MANIFEST_READY);
  return ready.empty() ? -1 : ready.back().wparam;
}

void EngineTest::ChooseEverything() {
  // Dock is not listed because it follows Companion.
  for (auto key : {u"GameCenter", u"Rainmeter", u"AndroidSimulator", u"Companion"}) {
    service().SetModuleSelected(key, true);
  }
  ChooseDirectories();
}

void EngineTest::ChooseDirectories() {
  // The trailing backslash is the service's to remove.
  request_.directories = {install_dir_ + u"\\", resource_dir_, game_dir_};
}

Seen EngineTest::RunInstall(unsigned timeout_ms) {
  // Messages from earlier runs lie before this index, so a retry is not ended by the failure that
  // preceded it.
  size_t from = seen_.size();
  // Overwrites any selection set by the test; a test that wants a different one calls StartInstall
  // itself.
  request_.selection = service().SelectedModules();
  service().StartInstall(request_);
  Seen last;
  bool ended = platform::PumpMessagesUntil(
      [&] {
        for (size_t i = from; i < seen_.size(); ++i) {
          const Seen& s = seen_[i];
          // A zero wparam marks failure in progress messages. UM_FINISHED ends the wait whatever
          // its wparam, so callers check that themselves.
          bool failure =
              (s.id == UM_DOWNLOAD_PROGRESS || s.id == UM_INSTALL_PROGRESS) && s.wparam == 0;
          if (failure || s.id == UM_FINISHED) {
            last = s;
            return true;
          }
        }
        return false;
      },
      timeout_ms);
  EXPECT_TRUE(ended) << "the run neither finished nor failed";
  // Other threads of the run may still be working here; WaitForRunEnd waits for them. After a
  // timeout this is a default Seen with id 0.
  return last;
}

std::vector<Seen> EngineTest::Received(uint32_t id) const {
  std::vector<Seen> out;
  for (const auto& s : seen_) {
    if (s.id == id) out.push_back(s);
  }
  return out;
}

std::string EngineTest::HostPath(const std::u16string& windows_path) const {
  return platform::ToHostPath(windows_path).value_or("");
}

// A missing file reads as an empty string, just like an empty one.
std::string EngineTest::ReadHost(const std::u16string& windows_path) const {
  std::ifstream in(HostPath(windows_path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kivelo::test
