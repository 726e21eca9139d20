// The shell's folder browser: the common item dialog picking folders (Vista and later), or the
// older folder tree where the system has no such dialog.
#include <windows.h>
// windows.h first: these need its types.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#undef GetDriveType  // the API's A/W macro, not the platform's function

#include <cstdio>

#include "platform/drives.h"
#include "platform/utf.h"
#include "toolkit/host/folder_picker.h"
#include "toolkit/win/host_window_win.h"

namespace kivelo::toolkit {

namespace {

std::wstring Wide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

constexpr wchar_t kStartFolder[] = L"C:\\";

// Releases a COM interface when it goes out of scope.
template <typename T>
struct ComRelease {
  T* p = nullptr;
  ~ComRelease() {
    if (p) p->Release();
  }
};

// The folder chosen in the common item dialog: its path, empty when cancelled; nullopt when the
// system has no such dialog.
std::optional<std::wstring> PickWithItemDialog(HWND owner, const std::wstring& title) {
  ComRelease<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog.p)))) {
    return std::nullopt;
  }
  DWORD options = 0;
  dialog.p->GetOptions(&options);
  // Folders of the file system only (no libraries or virtual places), existing ones.
  dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                       FOS_NOCHANGEDIR);
  dialog.p->SetTitle(title.c_str());
  ComRelease<IShellItem> start;
  if (SUCCEEDED(SHCreateItemFromParsingName(kStartFolder, nullptr, IID_PPV_ARGS(&start.p))))
    dialog.p->SetFolder(start.p);
  // Show runs the dialog's own loop, which dispatches every window's messages and timers, so
  // the install service and animations go on meanwhile.
  if (FAILED(dialog.p->Show(owner))) return std::wstring();  // cancelled (or failed: same answer)
  ComRelease<IShellItem> item;
  if (FAILED(dialog.p->GetResult(&item.p))) return std::wstring();
  wchar_t* path = nullptr;
  if (FAILED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::wstring();
  std::wstring chosen(path);
  CoTaskMemFree(path);
  return chosen;
}

// A named function with the API's calling convention: a lambda converts to none on 32-bit x86.
int CALLBACK SelectStartFolder(HWND dialog, UINT message, LPARAM, LPARAM) {
  if (message == BFFM_INITIALIZED)
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(kStartFolder));
  return 0;
}

std::wstring PickWithFolderTree(HWND owner, const std::wstring& title) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = title.c_str();
  info.ulFlags =
      BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE | BIF_UAHINT | BIF_NONEWFOLDERBUTTON;
  info.lpfn = SelectStartFolder;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  if (!list) return {};
  std::wstring path(MAX_PATH, L'\0');
  const bool ok = SHGetPathFromIDListW(list, path.data()) != FALSE;
  CoTaskMemFree(list);
  if (!ok) return {};
  path.resize(wcslen(path.c_str()));
  return path;
}

}  // namespace

std::u16string DrivePathForHostFolder(std::string_view host_path) {
  if (host_path.empty()) return {};
  // Host paths are Windows paths here: the drive path is the same folder, through a drive this
  // process binds when one holds it (tests), made absolute and normalised.
  const std::u16string drive_path = platform::FromHostPath(host_path);
  if (drive_path.size() < 3 || drive_path[1] != u':' || drive_path[2] != u'\\' ||
      platform::GetDriveType(drive_path[0]) == platform::DriveType::kNoRootDir) {
    return {};  // a network path (\\server\share) or a drive that is not there
  }
  // The way back must name the same folder, or the program would write somewhere else.
  const std::optional<std::string> back = platform::ToHostPath(drive_path);
  if (!back || platform::FoldCase(platform::FromHostPath(*back)) != platform::FoldCase(drive_path))
    return {};
  return drive_path;
}

std::u16string BrowseForFolder(HostWindow* owner, std::u16string_view title) {
  HWND parent = owner && !owner->destroyed() ? HwndOf(*owner) : nullptr;
  const std::wstring wide_title = Wide(title);
  // The dialogs are COM objects of the shell, which want a single-threaded apartment here.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::optional<std::wstring> chosen = PickWithItemDialog(parent, wide_title);
  if (!chosen) chosen = PickWithFolderTree(parent, wide_title);
  if (SUCCEEDED(com)) CoUninitialize();
  if (chosen->empty()) return {};

  const std::string host = platform::ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(chosen->data()), chosen->size()));
  std::u16string drive_path = DrivePathForHostFolder(host);
  if (drive_path.empty()) {
    std::fprintf(stderr, "folder picker: %s lies on no drive; not taken\n", host.c_str());
  }
  return drive_path;
}

}  // namespace kivelo::toolkit
