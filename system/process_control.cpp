#include "system/process_control.h"

#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/command_line.h"
#include "platform/held_file.h"
#include "platform/process.h"
#include "platform/utf.h"
#include "util/byte_buffer.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr char16_t kServiceProcessName[] = u"kiveloservice.exe";
constexpr auto kAfterServicePause = std::chrono::milliseconds(200);

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

ProcessWaitSettings& Settings() {
  static ProcessWaitSettings settings;
  return settings;
}

// Names of different length never match, and the size check spares folding them.
bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && platform::FoldCase(a) == platform::FoldCase(b);
}

bool Matches(const platform::ProcessEntry& process, const std::vector<std::u16string>& names) {
  for (const auto& name : names) {
    if (SameName(process.image_name, name)) return true;
  }
  return false;
}

// A member of a widget record as text: strings as they are, integers as decimal digits,
// anything else (or nothing) as the empty text.
std::u16string MemberText(const Json::Value& record, const char* key) {
  // find takes the key as a begin and end pointer and returns null when the member is absent.
  const Json::Value* value = record.find(key, key + std::strlen(key));
  if (value == nullptr) return {};
  switch (value->type()) {
    case Json::stringValue:
      return Utf8ToWide(value->asString());
    case Json::intValue:
      return Utf8ToWide(std::to_string(value->asInt64()));
    case Json::uintValue:
      // Printed as a signed 64-bit number would be.
      return Utf8ToWide(std::to_string(static_cast<int64_t>(value->asUInt64())));
    default:
      return {};
  }
}

// Appends only: names already in the list stay ahead, and duplicates are kept.
void AppendPieces(const Json::Value& record, const char* key, std::vector<std::u16string>* out) {
  for (auto& piece : SplitText(MemberText(record, key), u",")) out->push_back(std::move(piece));
}

// Starts `command_line` and waits for it; false when it could not be started. `timed_out`
// tells whether it was still running when the wait ended.
bool RunAndWait(std::u16string_view program, std::u16string_view command_line, unsigned wait_ms,
                bool* timed_out) {
  std::unique_ptr<platform::ChildProcess> child = platform::StartProcess(program, command_line);
  // *timed_out is left untouched here, so callers initialise it themselves.
  if (!child) return false;
  *timed_out = child->Wait(wait_ms) != platform::WaitResult::kExited;
  // A timeout is logged but is no failure: the child is left running and the result is still true.
  if (*timed_out) {
    std::fprintf(stderr, "process: %s still runs after %u ms\n", WideToUtf8(program).c_str(),
                 wait_ms);
  }
  return true;
}

}  // namespace

std::vector<std::u16string> SuiteProcessList() {
  return {u"Starter.exe",   u"Updater.exe",    u"webhost.exe",   u"webhost1.exe",
          u"dockbar.exe",   u"dockremove.exe", u"Renderer.exe",  u"KIVELORenderer.exe",
          u"Sidepanel.exe", u"WidgetHost.exe", u"Companion.exe", u"Showcase.exe",
          u"menuext.exe",   u"ThemeShift.exe", u"usrhelper.exe", u"KiveInit.exe",
          u"KIVELO.exe",    u"DiagTool.exe"};
}

std::vector<std::u16string> WidgetProcessList(std::u16string_view data_dir) {
  std::vector<std::u16string> names = {u"Starter.exe", u"Updater.exe", kServiceProcessName,
                                       u"KiveloSearch.exe"};
  ByteBuffer data = ReadWholeFile(AddBackslash(data_dir) + u"widgets_config.kive");
  if (data.empty()) return names;
  const char* begin = reinterpret_cast<const char*>(data.data());
  Json::Value root;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  // The reader works on a begin and end pointer, so the file's bytes need no terminating null. A
  // document that parses but is not an array is treated like a failed parse.
  if (!reader->parse(begin, begin + data.size(), &root, nullptr) || !root.isArray()) {
    return names;
  }
  for (const Json::Value& record : root) {
    if (!record.isObject()) continue;  // no members to read
    // A record with "secondAppName" set to "a.exe,b.exe" and "thirdAppName" set to 7 adds "a.exe",
    // "b.exe" and "7", in that order.
    AppendPieces(record, "secondAppName", &names);
    AppendPieces(record, "thirdAppName", &names);
  }
  return names;
}

bool IsAnyProcessRunning(const std::vector<std::u16string>& names) {
  std::vector<platform::ProcessEntry> processes;
  // An unreadable process list also gives false, so false does not prove that nothing is running.
  if (!platform::ListProcesses(&processes)) return false;
  for (const auto& process : processes) {
    if (Matches(process, names)) return true;
  }
  return false;
}

bool IsProcessRunning(std::u16string_view name) {
  return IsAnyProcessRunning({std::u16string(name)});
}

bool KillProcesses(const std::vector<std::u16string>& names) {
  std::vector<platform::ProcessEntry> processes;
  if (!platform::ListProcesses(&processes)) return false;
  const platform::ProcessId self = platform::CurrentProcessId();
  for (const auto& process : processes) {
    // The installer skips its own process id, since its image name may match one of the names and
    // it would otherwise end itself.
    if (process.id == self || !Matches(process, names)) continue;
    // A process that cannot be ended is only logged; the loop goes on and the result stays true.
    if (!platform::TerminateProcess(process)) {
      std::fprintf(stderr, "KillProcess获取进程句柄失败！ (%s, pid %llu)\n",
                   WideToUtf8(process.image_name).c_str(),
                   static_cast<unsigned long long>(process.id.value()));
    }
  }
  return true;
}

bool KillProcess(std::u16string_view name) { return KillProcesses({std::u16string(name)}); }

ProcessWaitSettings GetProcessWaitSettings() {
  // The lock covers the copy into the return value, so a caller never sees one wait time from
  // before a change and the other from after it.
  std::lock_guard<std::mutex> hold(SettingsLock());
  return Settings();
}

void SetProcessWaitSettings(const ProcessWaitSettings& settings) {
  std::lock_guard<std::mutex> hold(SettingsLock());
  Settings() = settings;
}

bool RunServiceCommand(std::u16string_view service_path, std::u16string_view command) {
  if (!FileExists(service_path)) return true;
  std::optional<std::u16string> command_line =
      platform::BuildCommandLine(service_path, {std::u16string(command)});
  bool timed_out = false;
  // A command line that could not be built counts the same as a program that could not be started.
  if (!command_line || !RunAndWait(service_path, *command_line,
                                   GetProcessWaitSettings().service_wait_ms, &timed_out)) {
    return false;
  }
  // The kill goes by the fixed service name, not by the file name in service_path, and is tried
  // whether or not the wait timed out.
  if (IsProcessRunning(kServiceProcessName)) KillProcess(kServiceProcessName);
  // KillProcess does not wait for the processes to go, so this gives them a moment; the pause is
  // also taken when nothing was killed.
  std::this_thread::sleep_for(kAfterServicePause);
  return true;
}

bool RunSilentSetup(const platform::HeldFile& setup, std::u16string_view target_dir) {
  const std::u16string& setup_path = setup.path();
  // Started by its name while held: the name must still lead to the file that was checked.
  if (!setup.IsStillAt()) {
    std::fprintf(stderr, "process: setup %s is no longer the file that was checked\n",
                 WideToUtf8(setup_path).c_str());
    return false;
  }
  // The target comes last and unquoted: the setup takes the rest of its raw line as the
  // directory (a quotation mark there would be taken literally: the directory checks refuse it).
  std::optional<std::u16string> command_line =
      platform::BuildCommandLine(setup_path, {u"/S"}, u"/D=" + std::u16string(target_dir));
  if (!command_line) return false;
  std::unique_ptr<platform::ChildProcess> child = platform::StartProcess(setup_path, *command_line);
  if (!child) return false;
  const unsigned wait_ms = GetProcessWaitSettings().setup_wait_ms;
  const bool timed_out = child->Wait(wait_ms) != platform::WaitResult::kExited;

  size_t slash = setup_path.rfind(u'\\');
  std::u16string name(slash == std::u16string::npos ? setup_path : setup_path.substr(slash + 1));
  if (timed_out || IsProcessRunning(name)) {
    std::fprintf(stderr, "process: setup %s still runs after %u ms; ending it\n",
                 WideToUtf8(name).c_str(), wait_ms);
    KillProcess(name);
    // A setup whose image name differs from its file name is still ours to end.
    if (timed_out) child->Terminate();
    return false;
  }
  return true;
}

bool ShellOpenUnelevated(std::u16string_view file_path) {
  return platform::StartDetached(file_path, /*as_desktop_user=*/true);
}

bool ShellOpen(std::u16string_view file_path) {
  return platform::StartDetached(file_path, /*as_desktop_user=*/false);
}

}  // namespace kivelo
