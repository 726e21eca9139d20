#include "util/run_temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/drives.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "tests/support/test_prefix.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

namespace fs = std::filesystem;

std::string Host(const std::u16string& path) { return platform::ToHostPath(path).value(); }

// A child process that runs until it is let go; its id and start time while it runs.
class Child {
 public:
  Child()
      : pid_(fork()),
        start_time_(platform::ProcessStartTime(platform::ProcessId(uint64_t(pid_))).value_or(0)) {
    if (pid_ == 0) {
      for (;;) pause();
    }
  }
  ~Child() {
    LetGo();
    Reap();
  }
  // Ends it; until Reap it stays a zombie.
  void LetGo() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  void Reap() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Waits until it has ended, without reaping it.
  void WaitEnded() {
    siginfo_t info{};
    waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT);
  }
  RunFolderOwner owner() const { return {platform::ProcessId(uint64_t(pid_)), start_time_}; }

 private:
  pid_t pid_ = -1;
  uint64_t start_time_ = 0;
};

std::string Named(const RunFolderOwner& owner) { return WideToUtf8(RunFolderName(owner)); }

TEST(RunTempFolderTest, StartUpRemovesOnlyTheFoldersOfEndedRuns) {
  const std::string temp = Host(platform::TempDirectory()) + "/";
  const RunFolderOwner self{platform::CurrentProcessId(),
                            platform::ProcessStartTime(platform::CurrentProcessId()).value()};
  ASSERT_FALSE(RunTempDirectory().empty());
  Child living, zombie, ended;
  zombie.LetGo();
  zombie.WaitEnded();
  const RunFolderOwner ended_owner = ended.owner();
  ended.LetGo();
  ended.Reap();
  ASSERT_NE(living.owner().start_time, 0u);
  ASSERT_NE(ended_owner.start_time, 0u);
  const RunFolderOwner reused{self.id, self.start_time + 1};  // the id, another start

  // What a link planted at a run folder's name leads to.
  const std::string outside = test::MakeScratchDir("outside");
  std::ofstream(outside + "/keep") << "keep";

  struct Case {
    std::string name;
    enum { kDirectory, kFile, kLink } kind;
    bool removed;
  };
  const std::string dead = Named(ended_owner);
  const Case cases[] = {
      {Named(self), Case::kDirectory, false},  // this process's own
      {Named(living.owner()), Case::kDirectory, false},
      {Named(zombie.owner()), Case::kDirectory, true},  // ended, not yet reaped
      {dead, Case::kDirectory, true},
      {Named(reused), Case::kDirectory, true},
      {Named({ended_owner.id, ended_owner.start_time + 7}), Case::kLink, true},
      // Not a run folder's name or not a folder: somebody else's, whoever made it.
      {dead + "x", Case::kDirectory, false},
      {"Kivelo-" + dead.substr(7), Case::kDirectory, false},
      {"kivelo-0" + dead.substr(7), Case::kDirectory, false},
      {"kivelo-" + std::to_string(ended_owner.id.value()), Case::kDirectory, false},
      {"kivelo-0-" + std::to_string(ended_owner.start_time), Case::kDirectory, false},
      {"kivelo--1", Case::kDirectory, false},
      {"KiveloLocalInstallUnzipPackage", Case::kDirectory, false},
      {Named({ended_owner.id, ended_owner.start_time + 9}), Case::kFile, false},
  };
  for (const Case& c : cases) {
    const std::string path = temp + c.name;
    if (c.kind == Case::kLink) {
      ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0) << c.name;
    } else if (c.kind == Case::kFile) {
      std::ofstream(path) << "file";
    } else {
      fs::create_directories(path + "/sub");
      std::ofstream(path + "/sub/Gam1A2B.TMP.temp") << "partial";
    }
  }

  EXPECT_EQ(RemoveTempFoldersOfEndedRuns(), 4);
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(fs::symlink_status(temp + c.name)), !c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(outside + "/keep")) << "a planted link was followed";
}

// Setup programs downloaded into the run folder are started elevated: it is this user's alone,
// each time it is made again.
TEST(RunTempFolderTest, TheRunFolderIsPrivate) {
  for (int round = 0; round < 2; ++round) {
    const std::u16string dir = RunTempDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(fs::status(Host(dir)).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(Host(MakeTempFileName(u"pkg"))).type(), fs::file_type::regular);
    ASSERT_TRUE(RemoveRunTempDirectory());
  }
}

}  // namespace
}  // namespace kivelo
