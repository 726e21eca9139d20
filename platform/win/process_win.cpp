// Processes on Windows: Toolhelp snapshots, handles re-checked before a kill, CreateProcess with
// only the standard handles inherited, and the unelevated start through the desktop shell.
#include <cstdio>
#include <vector>

#include "platform/command_line.h"
#include "platform/drives.h"
#include "platform/drives_internal.h"
#include "platform/process.h"
#include "platform/thread_checker.h"
#include "platform/utf.h"
#include "platform/web_link_internal.h"
#include "platform/win/anchored_files.h"
#include "platform/win/windows_api.h"

namespace kivelo::platform {
namespace {

uint64_t CreationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return uint64_t(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

// The program file's path as the system names it (not through a test's bound letter).
std::u16string ImagePath(HANDLE process) {
  std::wstring path(32768, L'\0');
  DWORD size = DWORD(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) return {};
  return win::FromWide(std::wstring_view(path.data(), size));
}

// The entry as the process behind `handle` describes itself now.
ProcessEntry Describe(DWORD pid, const wchar_t* exe_file, HANDLE handle) {
  ProcessEntry e;
  e.id = ProcessId(pid);
  e.image_name = win::FromWide(exe_file);
  e.image_path = ImagePath(handle);
  e.start_time = CreationTime(handle);
  return e;
}

std::u16string BaseName(std::u16string_view path) {
  size_t cut = path.find_last_of(u"\\/");
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

// An inheritable handle to NUL.
HANDLE NulHandle(bool input) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(L"NUL", input ? GENERIC_READ : GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

// This process's standard error made inheritable, or NUL when it has none.
HANDLE InheritableStdError() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE dup = nullptr;
  if (h && h != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE,
                      DUPLICATE_SAME_ACCESS))
    return dup;
  return NulHandle(false);
}

// CreateProcess with no handle inherited but those given (the list attribute keeps every other
// inheritable handle of this process out of the child).
bool Create(std::u16string_view application, std::wstring command_line, DWORD flags, HANDLE std_in,
            HANDLE std_out, PROCESS_INFORMATION* info) {
  HANDLE handles[2] = {std_in, std_out};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> buffer(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
  bool listed = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                          sizeof handles, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = std_in;
  startup.StartupInfo.hStdOutput = std_out;
  startup.StartupInfo.hStdError = std_out;
  startup.lpAttributeList = list;
  std::wstring app = win::Wide(application);
  bool ok =
      listed && CreateProcessW(app.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                               flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                               nullptr, nullptr, &startup.StartupInfo, info);
  DWORD error = GetLastError();
  DeleteProcThreadAttributeList(list);
  if (!ok) win::Complain("process: cannot start", application, error);
  return ok;
}

// Asks the desktop's shell (Explorer) to start the program, so it runs with the desktop user's
// own rights rather than this elevated process's. False when there is no such shell.
bool ShellStart(std::u16string_view path) {
  bool started = false;
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellWindows* windows = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                 IID_PPV_ARGS(&windows)))) {
    VARIANT location{};
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    VARIANT empty{};
    long hwnd = 0;
    IDispatch* dispatch = nullptr;
    if (windows->FindWindowSW(&location, &empty, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH,
                              &dispatch) == S_OK &&
        dispatch) {
      IServiceProvider* services = nullptr;
      IShellBrowser* browser = nullptr;
      IShellView* view = nullptr;
      IDispatch* background = nullptr;
      IShellFolderViewDual* folder_view = nullptr;
      IDispatch* application = nullptr;
      IShellDispatch2* shell = nullptr;
      if (SUCCEEDED(dispatch->QueryInterface(IID_PPV_ARGS(&services))) &&
          SUCCEEDED(services->QueryService(SID_STopLevelBrowser, IID_PPV_ARGS(&browser))) &&
          SUCCEEDED(browser->QueryActiveShellView(&view)) &&
          SUCCEEDED(view->GetItemObject(SVGIO_BACKGROUND, IID_PPV_ARGS(&background))) &&
          SUCCEEDED(background->QueryInterface(IID_PPV_ARGS(&folder_view))) &&
          SUCCEEDED(folder_view->get_Application(&application)) &&
          SUCCEEDED(application->QueryInterface(IID_PPV_ARGS(&shell)))) {
        BSTR file = SysAllocString(win::Wide(path).c_str());
        VARIANT none{};
        started = SUCCEEDED(shell->ShellExecute(file, none, none, none, none));
        SysFreeString(file);
      }
      for (IUnknown* p : {static_cast<IUnknown*>(shell), static_cast<IUnknown*>(application),
                          static_cast<IUnknown*>(folder_view), static_cast<IUnknown*>(background),
                          static_cast<IUnknown*>(view), static_cast<IUnknown*>(browser),
                          static_cast<IUnknown*>(services), static_cast<IUnknown*>(dispatch)}) {
        if (p) p->Release();
      }
    }
    windows->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return started;
}

// A child started here, held by its process handle.
class WindowsChild final : public ChildProcess {
 public:
  WindowsChild(DWORD id, HANDLE process) : id_(ProcessId(id)), process_(process) {}

  ProcessId id() const override { return id_; }

  WaitResult Wait(unsigned timeout_ms) override {
    owner_.Check();
    if (reaped_) return WaitResult::kExited;
    DWORD r = WaitForSingleObject(process_.get(), timeout_ms);
    if (r == WAIT_TIMEOUT) return WaitResult::kTimedOut;
    DWORD code = 0;
    if (r != WAIT_OBJECT_0 || !GetExitCodeProcess(process_.get(), &code)) {
      return WaitResult::kFailed;
    }
    reaped_ = true;
    exit_code_ = int(code);
    return WaitResult::kExited;
  }

  int exit_code() const override { return exit_code_; }

  bool Terminate() override {
    owner_.Check();
    return !reaped_ && ::TerminateProcess(process_.get(), 1);
  }

 private:
  ProcessId id_;
  win::ScopedHandle process_;
  bool reaped_ = false;
  int exit_code_ = -1;
  ThreadChecker owner_{"ChildProcess", ThreadChecker::Bind::kOnFirstUse};
};

// The program's path as the system knows it: a test's bound letter resolved.
std::u16string SystemPath(std::u16string_view path) {
  std::optional<AnchoredPath> host = ToAnchoredHostPath(path);
  return host ? ToUtf16(host->Full()) : std::u16string(path);
}

}  // namespace

bool ListProcesses(std::vector<ProcessEntry>* processes) {
  processes->clear();
  win::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    win::ScopedHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process.valid()) continue;  // the system's own, or another user's
    ProcessEntry e = Describe(entry.th32ProcessID, entry.szExeFile, process.get());
    if (!e.image_path.empty() && IsOnOwnDrive(ToUtf8(e.image_path))) {
      processes->push_back(std::move(e));
    }
  }
  return true;
}

ProcessId CurrentProcessId() { return ProcessId(GetCurrentProcessId()); }

std::optional<uint64_t> ProcessStartTime(ProcessId id) {
  if (!id.valid() || id.value() > MAXDWORD) return std::nullopt;
  win::ScopedHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, DWORD(id.value())));
  if (!process.valid()) return std::nullopt;
  // A handle someone still holds keeps an ended process's id taken: ended is ended.
  if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return std::nullopt;
  const uint64_t created = CreationTime(process.get());
  return created != 0 ? std::optional<uint64_t>(created) : std::nullopt;
}

bool TerminateProcess(const ProcessEntry& process) {
  if (!process.id.valid() || process.id.value() > MAXDWORD) return false;
  win::ScopedHandle handle(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                       DWORD(process.id.value())));
  if (!handle.valid()) return false;
  // The handle holds on to whichever process had the id when it was opened: if that one is
  // still the listed one, the kill can reach no other.
  bool same = CreationTime(handle.get()) == process.start_time &&
              ImagePath(handle.get()) == process.image_path &&
              FoldCase(BaseName(process.image_path)) == FoldCase(process.image_name);
  if (!same) {
    std::fprintf(stderr, "process: id %llu now belongs to another program; not ended\n",
                 static_cast<unsigned long long>(process.id.value()));
    return false;
  }
  return ::TerminateProcess(handle.get(), 1);
}

std::unique_ptr<ChildProcess> StartProcess(std::u16string_view application,
                                           std::u16string_view command_line) {
  // A child program has nothing to read, and what it prints goes to the diagnostics, never
  // into the installer's own output.
  win::ScopedHandle in(NulHandle(true));
  win::ScopedHandle out(InheritableStdError());
  PROCESS_INFORMATION info{};
  const std::u16string program = SystemPath(application);
  if (!Create(program, win::Wide(ReplaceProgramName(program, command_line)), 0, in.get(), out.get(),
              &info)) {
    return nullptr;
  }
  CloseHandle(info.hThread);
  return std::make_unique<WindowsChild>(info.dwProcessId, info.hProcess);
}

bool StartDetached(std::u16string_view path, bool as_desktop_user) {
  const std::u16string program = SystemPath(path);
  if (as_desktop_user && ShellStart(program)) return true;
  win::ScopedHandle in(NulHandle(true));
  win::ScopedHandle out(NulHandle(false));
  PROCESS_INFORMATION info{};
  if (!Create(program, win::Wide(ReplaceProgramName(program, u"")),
              DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, in.get(), out.get(), &info))
    return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

bool OpenCheckedWebLink(std::u16string_view url) {
  if (ShellStart(url)) return true;
  // No shell to ask: the desktop's handler with this process's rights, as for the product.
  const std::wstring wide = win::Wide(url);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    std::fprintf(stderr, "process: cannot open %s (%d)\n", ToUtf8(url).c_str(), int(result));
    return false;
  }
  return true;
}

}  // namespace kivelo::platform
