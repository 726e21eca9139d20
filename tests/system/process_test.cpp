#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/drives.h"
#include "platform/held_file.h"
#include "system/process_control.h"
#include "tests/support/test_prefix.h"
#include "util/text_util.h"

namespace kivelo::test {
namespace {

namespace fs = std::filesystem;
using platform::WaitResult;

// Runs until killed; the short sleeps leave no long-lived orphan behind a killed shell.
constexpr char kLoopForever[] = "while :; do sleep 0.1; done\n";

std::string ReadHostText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for a file another process writes; polling is the test's side only.
bool WaitForFile(const std::string& path, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the writer finish
  return true;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // On the prefix's own drive: only programs there are the machine's processes.
    static int counter = 0;
    dir_ = u"C:\\programs-" + Utf8ToWide(std::to_string(++counter));
    host_dir_ = *platform::ToHostPath(dir_);
    fs::create_directories(host_dir_);
    ProcessWaitSettings waits;
    waits.service_wait_ms = 400;
    waits.setup_wait_ms = 400;
    SetProcessWaitSettings(waits);
  }

  // A shell script named like a Windows program, deliberately without the execute bit: a
  // downloaded program has none and must run all the same.
  std::u16string WriteScript(const std::string& name, const std::string& body) {
    std::string path = host_dir_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0644);
    return dir_ + u"\\" + Utf8ToWide(name);
  }

  // Writes its arguments, one per line, to `<name>.args`, then runs `rest`.
  std::u16string WriteArgRecorder(const std::string& name, const std::string& rest = "") {
    return WriteScript(name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + host_dir_ +
                                 "/" + name + ".args.tmp'\nmv '" + host_dir_ + "/" + name +
                                 ".args.tmp' '" + host_dir_ + "/" + name + ".args'\n" + rest);
  }

  // The setup runner takes a file held since its check, as the engine hands it over.
  static bool RunSetup(std::u16string_view path, std::u16string_view target_dir) {
    std::optional<platform::HeldFile> setup = platform::HeldFile::Open(path);
    return setup && RunSilentSetup(*setup, target_dir);
  }

  std::string RecordedArgs(const std::string& name) {
    return ReadHostText(host_dir_ + "/" + name + ".args");
  }

  std::string host_dir_;
  std::u16string dir_;
};

TEST_F(ProcessTest, ScriptWithoutExecuteBitGetsParsedArguments) {
  std::u16string program = WriteArgRecorder("Tool.exe");
  auto child = platform::StartProcess(
      program, u"\"" + program + u"\" plain \"with blank\" back\\\\slash q\\\"uote");
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->Wait(5000), WaitResult::kExited);
  EXPECT_EQ(child->exit_code(), 0);
  EXPECT_EQ(RecordedArgs("Tool.exe"), "plain\nwith blank\nback\\\\slash\nq\"uote\n");
}

TEST_F(ProcessTest, ElfWithoutExecuteBitRunsThroughItsLoaderUnderItsOwnName) {
  const std::string copy = host_dir_ + "/loaderrun.exe";
  fs::copy_file("/bin/sh", copy);
  chmod(copy.c_str(), 0644);
  std::u16string program = dir_ + u"\\loaderrun.exe";
  auto child = platform::StartProcess(program, u"x -c \"echo ran > '" + Utf8ToWide(host_dir_) +
                                                   u"/ran'; while :; do sleep 0.1; done\"");
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(WaitForFile(host_dir_ + "/ran", std::chrono::seconds(5)));
  EXPECT_TRUE(IsProcessRunning(u"LOADERRUN.exe"));
  EXPECT_TRUE(KillProcess(u"loaderrun.exe"));
  EXPECT_EQ(child->Wait(5000), WaitResult::kExited);
  EXPECT_EQ(child->exit_code(), 128 + 9);
}

TEST_F(ProcessTest, FilesThatCannotRunDoNotStart) {
  std::ofstream(host_dir_ + "/notes.exe") << "just text\n";
  std::ofstream(host_dir_ + "/bad.exe") << "#!\n";
  for (const char16_t* name : {u"notes.exe", u"bad.exe", u"missing.exe"}) {
    std::u16string path = dir_ + u"\\" + name;
    EXPECT_EQ(platform::StartProcess(path, u"\"" + path + u"\""), nullptr) << WideToUtf8(name);
  }
}

TEST_F(ProcessTest, WaitEndsAtItsTimeOut) {
  std::u16string program = WriteScript("waiter.exe", kLoopForever);
  auto child = platform::StartProcess(program, u"waiter.exe");
  ASSERT_NE(child, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(child->Wait(300), WaitResult::kTimedOut);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(290));
  EXPECT_LT(waited, std::chrono::seconds(3));
  EXPECT_TRUE(child->Terminate());
  EXPECT_EQ(child->Wait(5000), WaitResult::kExited);
  EXPECT_FALSE(child->Terminate());  // reaped: the id may be someone else's by now
}

TEST_F(ProcessTest, ProgramRunningUnderUpperCaseNameIsFoundAndKilled) {
  std::u16string program = WriteScript("STARTER.EXE", kLoopForever);
  auto child = platform::StartProcess(program, u"STARTER.EXE");
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(IsProcessRunning(u"Starter.exe"));
  EXPECT_TRUE(IsAnyProcessRunning(SuiteProcessList()));

  EXPECT_TRUE(KillProcesses(SuiteProcessList()));
  ASSERT_EQ(child->Wait(5000), WaitResult::kExited);
  EXPECT_EQ(child->exit_code(), 128 + 9);
}

// A name from a downloaded list may be a host service's name too: only the program running
// from the prefix's drives is seen and ended, the host's own (here a script under the scratch
// folder, on the drive bound to the host's root) is left alone.
TEST_F(ProcessTest, OnlyProgramsOnThePrefixsDrivesAreListedAndEnded) {
  const std::string name = "sshd-" + std::to_string(getpid());
  const std::string outside_dir = MakeScratchDir("host-programs");
  ASSERT_EQ(platform::FromHostPath(outside_dir).substr(0, 3), u"Z:\\");
  std::ofstream(outside_dir + "/" + name) << "#!/bin/sh\n" << kLoopForever;
  auto host_service =
      platform::StartProcess(platform::FromHostPath(outside_dir + "/" + name), u"x");
  ASSERT_NE(host_service, nullptr);
  const std::vector<std::u16string> names = {Utf8ToWide(name)};
  EXPECT_FALSE(IsAnyProcessRunning(names));

  auto own = platform::StartProcess(WriteScript(name, kLoopForever), u"x");
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(IsAnyProcessRunning(names));
  EXPECT_TRUE(KillProcesses(names));
  EXPECT_EQ(own->Wait(5000), WaitResult::kExited);
  EXPECT_EQ(host_service->Wait(500), WaitResult::kTimedOut);  // still running
  EXPECT_FALSE(IsAnyProcessRunning(names));
  EXPECT_TRUE(host_service->Terminate());
  EXPECT_EQ(host_service->Wait(5000), WaitResult::kExited);
}

// The kill of a listed process re-checks it through a handle: an entry that no longer
// describes the process with its id (another program now, or a new process under the old id)
// is not signalled.
TEST_F(ProcessTest, AnEntryThatNoLongerMatchesItsProcessIsNotSignalled) {
  const std::string name = "listed-" + std::to_string(getpid()) + ".exe";
  const std::u16string second = WriteScript("second.exe", kLoopForever);
  // Waits for a go, then becomes another program under the same id, as a reused id would.
  auto child =
      platform::StartProcess(WriteScript(name, "while [ ! -e '" + host_dir_ +
                                                   "/go' ]; do sleep 0.05; done\nexec /bin/sh '" +
                                                   *platform::ToHostPath(second) + "'\n"),
                             u"x");
  ASSERT_NE(child, nullptr);
  platform::ProcessEntry listed;
  std::vector<platform::ProcessEntry> processes;
  ASSERT_TRUE(platform::ListProcesses(&processes));
  for (const auto& p : processes) {
    if (p.id == child->id()) listed = p;
  }
  ASSERT_EQ(WideToUtf8(listed.image_name), name);

  struct Case {
    const char* what;
    std::function<void(platform::ProcessEntry*)> change;
  } stale[] = {
      {"start time", [](auto* e) { e->start_time += 1; }},
      {"program file", [](auto* e) { e->image_path += u".old"; }},
      {"name", [](auto* e) { e->image_name = u"other.exe"; }},
  };
  for (const auto& c : stale) {
    platform::ProcessEntry entry = listed;
    c.change(&entry);
    EXPECT_FALSE(platform::TerminateProcess(entry)) << c.what;
  }
  std::ofstream(host_dir_ + "/go");
  // Once it runs the other program, the entry read before describes nothing that exists.
  for (int i = 0; i < 100; ++i) {
    processes.clear();
    ASSERT_TRUE(platform::ListProcesses(&processes));
    if (std::any_of(processes.begin(), processes.end(), [&](const auto& p) {
          return p.id == child->id() && p.image_name == u"second.exe";
        })) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(platform::TerminateProcess(listed));
  EXPECT_EQ(child->Wait(300), WaitResult::kTimedOut);  // not signalled
  EXPECT_TRUE(KillProcess(u"second.exe"));
  EXPECT_EQ(child->Wait(5000), WaitResult::kExited);
  EXPECT_EQ(child->exit_code(), 128 + 9);
}

// Runs inside a copy of this test program under a name of its own (see the next test), so
// that killing "its own name" cannot touch the other test processes running in parallel.
TEST_F(ProcessTest, KillByOwnNameHelper) {
  const char* other_name = std::getenv("KIVELO_KILL_HELPER_OTHER");
  if (other_name == nullptr) GTEST_SKIP() << "runs only inside KillByOwnNameSparesTheInstaller";
  // This copy lies in the starting test's prefix; a drive of this prefix makes it one of the
  // machine's programs here too.
  ASSERT_TRUE(platform::MapDrive(u'D', fs::read_symlink("/proc/self/exe").parent_path(),
                                 platform::DriveType::kFixed));
  std::vector<platform::ProcessEntry> processes;
  ASSERT_TRUE(platform::ListProcesses(&processes));
  std::u16string own_name;
  for (const auto& p : processes) {
    if (p.id == platform::CurrentProcessId()) own_name = p.image_name;
  }
  ASSERT_EQ(WideToUtf8(own_name), fs::path(fs::read_symlink("/proc/self/exe")).filename());

  // Another process of the installer's own name, and a listed program after it.
  auto twin = platform::StartProcess(WriteScript(WideToUtf8(own_name), kLoopForever), u"x");
  auto other = platform::StartProcess(WriteScript(other_name, kLoopForever), u"x");
  ASSERT_NE(twin, nullptr);
  ASSERT_NE(other, nullptr);
  std::u16string own_upper = own_name;
  for (char16_t& c : own_upper) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;

  EXPECT_TRUE(KillProcesses({own_upper, Utf8ToWide(other_name)}));
  EXPECT_EQ(twin->Wait(5000), WaitResult::kExited);
  EXPECT_EQ(other->Wait(5000), WaitResult::kExited);
}

TEST_F(ProcessTest, KillByOwnNameSparesTheInstaller) {
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string copy = host_dir_ + "/kivelo-self-" + std::to_string(getpid());
  fs::copy_file(self, copy);
  const std::string other = "other-" + std::to_string(getpid()) + ".exe";
  const std::string command = "KIVELO_KILL_HELPER_OTHER=" + other + " '" + copy +
                              "' --gtest_filter=ProcessTest.KillByOwnNameHelper > '" + host_dir_ +
                              "/helper.log' 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status << "\n"
      << ReadHostText(host_dir_ + "/helper.log");
  EXPECT_NE(ReadHostText(host_dir_ + "/helper.log").find("[  PASSED  ] 1 test"), std::string::npos)
      << ReadHostText(host_dir_ + "/helper.log");
}

// One test for both cases: the runner ends every "kiveloservice.exe" after its wait.
TEST_F(ProcessTest, ServiceCommand) {
  ProcessWaitSettings waits = GetProcessWaitSettings();
  waits.service_wait_ms = 4000;  // far above what a quick service needs, even on a busy machine
  SetProcessWaitSettings(waits);
  std::u16string service = WriteArgRecorder("kiveloservice.exe");
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(RunServiceCommand(service, u"uninstall"));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(RecordedArgs("kiveloservice.exe"), "uninstall\n");
  EXPECT_GE(took, std::chrono::milliseconds(200));   // the pause after the service
  EXPECT_LT(took, std::chrono::milliseconds(3000));  // it did not wait out the time-out

  // A service program that hangs is cut off after its wait.
  waits.service_wait_ms = 400;
  SetProcessWaitSettings(waits);
  service = WriteArgRecorder("kiveloservice.exe", kLoopForever);
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(RunServiceCommand(service, u"install"));
  took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(400 + 200));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(RecordedArgs("kiveloservice.exe"), "install\n");
  EXPECT_FALSE(IsProcessRunning(u"kiveloservice.exe"));
}

TEST_F(ProcessTest, MissingProgramsOfTheRunners) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(RunServiceCommand(dir_ + u"\\Main\\kiveloservice.exe", u"install"));
  EXPECT_TRUE(RunServiceCommand(u"Main\\kiveloservice.exe", u"uninstall"));  // relative, absent
  // Each would pause at least 200 ms after running a program that is there.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_FALSE(RunSetup(dir_ + u"\\setup.exe", u"C:\\Target"));
  // Present but not a program: the start fails, and so does the runner.
  std::ofstream(host_dir_ + "/kiveloservice.exe") << "MZ but not really\n";
  if (access("/usr/bin/wine", X_OK) != 0) {
    EXPECT_FALSE(RunServiceCommand(dir_ + u"\\kiveloservice.exe", u"install"));
  }
}

TEST_F(ProcessTest, SilentSetupGetsItsSwitchesAndKeepsItsFile) {
  std::u16string setup = WriteArgRecorder("simulator.exe");
  EXPECT_TRUE(RunSetup(setup, u"C:\\Program Files\\Kivelo\\Android"));
  // The directory is not quoted, so its blank splits it into two arguments, as on Windows.
  EXPECT_EQ(RecordedArgs("simulator.exe"), "/S\n/D=C:\\Program\nFiles\\Kivelo\\Android\n");
  EXPECT_TRUE(fs::exists(host_dir_ + "/simulator.exe"));
}

// A setup reads its raw command line, where "/D=" takes the rest: the directory reaches it
// exactly, whatever blanks, quotation marks and characters it holds.
TEST_F(ProcessTest, SilentSetupFindsItsDirectoryWholeInItsRawCommandLine) {
  const std::string line_file = host_dir_ + "/setup.line";
  std::u16string setup =
      WriteScript("setup.exe", "printf '%s' \"$KIVELO_COMMAND_LINE\" > '" + line_file + "'\n");
  for (const std::u16string dir : {u"C:\\My Games\\AndroidSimulator", u"C:\\My  Games\\A",
                                   u"C:\\It's \"odd\" \\奇乐 游戏\\", u"C:\\x\t y"}) {
    ASSERT_TRUE(RunSetup(setup, dir));
    const std::string line = ReadHostText(line_file);
    EXPECT_EQ(line, "\"" + WideToUtf8(setup) + "\" /S /D=" + WideToUtf8(dir));
  }
}

// Held from its check to its start: a file put at its name in between is not started, and a
// link at the name is not held at all.
TEST_F(ProcessTest, SetupReplacedAfterItsCheckIsNotStarted) {
  std::u16string setup = WriteArgRecorder("checked.exe");
  std::optional<platform::HeldFile> held = platform::HeldFile::Open(setup);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->IsStillAt());
  WriteArgRecorder("swapped.exe", "touch '" + host_dir_ + "/swapped.ran'\n");
  fs::rename(host_dir_ + "/swapped.exe", host_dir_ + "/checked.exe");
  EXPECT_FALSE(held->IsStillAt());
  EXPECT_FALSE(RunSilentSetup(*held, u"C:\\Games"));
  EXPECT_FALSE(fs::exists(host_dir_ + "/swapped.ran"));
  EXPECT_FALSE(fs::exists(host_dir_ + "/checked.exe.args"));

  fs::create_symlink(host_dir_ + "/checked.exe", host_dir_ + "/link.exe");
  EXPECT_FALSE(platform::HeldFile::Open(dir_ + u"\\link.exe"));
}

TEST_F(ProcessTest, SetupThatNeverEndsIsEndedAndFails) {
  std::u16string setup = WriteArgRecorder("gamesetup.exe", kLoopForever);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunSetup(setup, u"C:\\Games"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(IsProcessRunning(u"gamesetup.exe"));
  EXPECT_TRUE(fs::exists(host_dir_ + "/gamesetup.exe"));
}

TEST_F(ProcessTest, WidgetProcessListFromTheWidgetConfiguration) {
  const std::vector<std::u16string> fixed = {u"Starter.exe", u"Updater.exe", u"kiveloservice.exe",
                                             u"KiveloSearch.exe"};
  auto with = [&](std::vector<std::u16string> more) {
    std::vector<std::u16string> all = fixed;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  struct Case {
    const char* config;  // null: no file
    std::vector<std::u16string> names;
  } cases[] = {
      {nullptr, fixed},
      {"not json", fixed},
      {"{\"secondAppName\": \"a.exe\"}", fixed},
      {"[{\"secondAppName\": \"a.exe,b.exe,\", \"thirdAppName\": \"c.exe\"},"
       " {\"thirdAppName\": \"d.exe, e.exe\"}]",
       with({u"a.exe", u"b.exe", u"c.exe", u"d.exe", u" e.exe"})},
      {"[{\"secondAppName\": 42, \"thirdAppName\": -7}, {\"secondAppName\": 1.5},"
       " {\"secondAppName\": true, \"thirdAppName\": null}, 3, {\"secondAppName\": \"\"}]",
       with({u"42", u"-7"})},
      {"[{\"secondAppName\": \"奇乐.exe,a.exe\"}]", with({u"奇乐.exe", u"a.exe"})},
  };
  for (const auto& c : cases) {
    const std::string data_dir = MakeScratchDir("data");
    if (c.config) std::ofstream(data_dir + "/widgets_config.kive") << c.config;
    EXPECT_EQ(WidgetProcessList(platform::FromHostPath(data_dir)), c.names)
        << (c.config ? c.config : "(no file)");
  }
}

TEST_F(ProcessTest, ShellOpenStartsADetachedProgram) {
  std::u16string launcher =
      WriteScript("Launch.exe", "echo \"$PPID $(id -u)\" > '" + host_dir_ + "/started.tmp'\nmv '" +
                                    host_dir_ + "/started.tmp' '" + host_dir_ + "/started'\n");
  ASSERT_TRUE(ShellOpenUnelevated(launcher));
  ASSERT_TRUE(WaitForFile(host_dir_ + "/started", std::chrono::seconds(5)));
  std::istringstream facts(ReadHostText(host_dir_ + "/started"));
  int parent = 0;
  unsigned uid = 0;
  facts >> parent >> uid;
  EXPECT_NE(parent, getpid());  // not our child: nobody waits for it
  EXPECT_EQ(uid, getuid());     // not run on behalf of another user: our own rights

  EXPECT_FALSE(ShellOpenUnelevated(dir_ + u"\\missing.exe"));
  EXPECT_FALSE(ShellOpen(dir_ + u"\\missing.exe"));
}

TEST(ShellOpenTest, UnelevatedStartDropsToTheInvokingUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a program as another user";
  // A folder the other user can reach: the scratch area may sit under a private one.
  char dir_template[] = "/tmp/kivelo-drop-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  chmod(dir.c_str(), 0777);
  const std::string script = dir + "/Launch.exe";
  std::ofstream(script) << "#!/bin/sh\necho \"$(id -u) $(id -g)\" > '" << dir << "/who.tmp'\nmv '"
                        << dir << "/who.tmp' '" << dir << "/who'\n";
  chmod(script.c_str(), 0644);

  setenv("SUDO_UID", "65534", 1);
  const bool started = ShellOpenUnelevated(platform::FromHostPath(script));
  unsetenv("SUDO_UID");
  const bool finished = started && WaitForFile(dir + "/who", std::chrono::seconds(5));
  const std::string who = ReadHostText(dir + "/who");
  fs::remove_all(dir);
  ASSERT_TRUE(started);
  ASSERT_TRUE(finished);
  std::istringstream facts(who);
  unsigned uid = 0;
  facts >> uid;
  EXPECT_EQ(uid, 65534u);
}

}  // namespace
}  // namespace kivelo::test
