// Headless engine runs: a dev server serving the demo repository, a fresh prefix, and a
// message window on the test thread that plays the main window's part and records what the
// engine tells it.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_messages.h"
#include "engine/install_service.h"
#include "tests/support/dev_server.h"

namespace kivelo::test {

// One message the main window received, with the figures of its record.
struct Seen {
  uint32_t id = 0;
  int64_t wparam = 0;
  std::u16string name;
  int32_t percent = 0;
  int64_t done = 0, total = 0;
  int32_t placed = 0, selected = 0, index = 0, count = 0;
  std::optional<ManifestTrustResult> refused;  // UM_MANIFEST_READY (0) of a refused manifest
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the demo repository (served by a started dev server) with `payload` extra bytes.
  void StartRepository(size_t payload = 0);
  // Rewrites the served manifest through `edit`, and signs it again.
  void EditManifest(const std::function<void(Json::Value&)>& edit);
  // Damages the served package of module `app_path` without changing its length (so that only
  // a digest or the extraction can tell) and drops its digests from the manifest; the service
  // is then initialized with a signature not required, where a record without a digest is
  // accepted. Returns the package's good bytes, for ServePackage.
  std::string DamagePackage(const std::string& app_path);
  void ServePackage(const std::string& app_path, const std::string& bytes);
  // Pumps messages until every thread of the run has ended; false at the bound.
  bool WaitForRunEnd(unsigned timeout_ms = 60000);
  // The names in the machine's temporary directory.
  std::set<std::string> TempEntries() const;
  // devconfig.ini pointing at the dev server, in the data directory.
  void WriteDevConfig();
  void Initialize(InstallMode mode = InstallMode::kOnline, const ByteBuffer* package = nullptr);
  // Requests the manifest and waits for UM_MANIFEST_READY; returns its wparam.
  int64_t RequestManifest();
  // Chooses directories (into request_) and every optional module, as the user would.
  void ChooseEverything();
  void ChooseDirectories();
  // Starts a run of request_ with the catalogue's selection and waits until UM_FINISHED or a
  // failure message arrives; returns the message.
  Seen RunInstall(unsigned timeout_ms = 60000);

  std::vector<Seen> Received(uint32_t id) const;
  std::string HostPath(const std::u16string& windows_path) const;
  std::string ReadHost(const std::u16string& windows_path) const;

  InstallService& service() { return service_; }

  InstallService service_;
  // What the runs are started with.
  RunRequest request_;
  std::string repo_dir_;
  std::unique_ptr<DevServer> server_;
  std::unique_ptr<platform::MessageWindow> main_window_;
  std::vector<Seen> seen_;
  // What Initialize gives the service: the build's keys, a signature required.
  ManifestTrust trust_ = DeploymentManifestTrust();
  const std::u16string data_dir_ = u"C:\\users\\kivelo\\Documents\\Kivelo";
  const std::u16string install_dir_ = u"C:\\Program Files\\Kivelo";
  const std::u16string resource_dir_ = u"C:\\KiveloResource";
  const std::u16string game_dir_ = u"C:\\KiveloGame";
};

}  // namespace kivelo::test
