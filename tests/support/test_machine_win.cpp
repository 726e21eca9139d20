#include <stdlib.h>

#include <cstdio>
#include <random>
#include <utility>

#include "platform/utf.h"
#include "platform/win/windows_api.h"
#include "tests/support/test_machine.h"
#include "tests/support/test_prefix.h"

namespace kivelo::test {
namespace {

// The keys that stand in for the registry's roots, under the real HKEY_CURRENT_USER.
const std::wstring& MachineKey() {
  static std::wstring key = [] {
    char name[64];
    std::snprintf(name, sizeof name, "Software\\KiveloTests\\%lu-%08x", GetCurrentProcessId(),
                  unsigned(std::random_device()()));
    return platform::win::Wide(platform::ToUtf16(name));
  }();
  return key;
}

HKEY CreateKey(HKEY parent, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

void Fail(const char* what) {
  std::fprintf(stderr, "test machine: %s failed\n", what);
  std::abort();
}

bool MakeLink(const std::wstring& target, const std::wstring& link) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), kUnprivileged) ||
         CreateSymbolicLinkW(link.c_str(), target.c_str(), 0);
}

std::wstring WideOf(const std::string& utf8) {
  return platform::win::Wide(platform::ToUtf16(utf8));
}

}  // namespace

void SetUpProcessMachine() {
  static std::string variable = "KIVELO_PREFIX=" + PrefixRoot();
  putenv(variable.data());
  // A temporary folder of its own, so that what one test process leaves there is not another's
  // concern (the scratch area itself was made in the system's one above).
  static std::wstring temp = platform::win::Wide(platform::ToUtf16(MakeScratchDir("temp")));
  if (!SetEnvironmentVariableW(L"TMP", temp.c_str()) ||
      !SetEnvironmentVariableW(L"TEMP", temp.c_str()))
    Fail("setting the temporary folder");

  HKEY machine = CreateKey(HKEY_CURRENT_USER, MachineKey() + L"\\machine");
  HKEY user = CreateKey(HKEY_CURRENT_USER, MachineKey() + L"\\user");
  HKEY classes = CreateKey(HKEY_CURRENT_USER, MachineKey() + L"\\classes");
  if (!machine || !user || !classes) Fail("creating the registry roots");
  // Wine sends the 32-bit view to WOW6432Node under any key that has one, as Windows does
  // under HKLM\SOFTWARE: a 32-bit program's machine-wide writes land there, as on the real
  // machine. (Windows itself redirects only its fixed list of keys.)
  HKEY wow = CreateKey(machine, L"SOFTWARE\\WOW6432Node");
  // A fresh machine has an identifier of its own.
  HKEY crypto = CreateKey(machine, L"SOFTWARE\\Microsoft\\Cryptography");
  if (!wow || !crypto) Fail("creating the machine's keys");
  GUID guid;
  wchar_t text[64];
  if (CoCreateGuid(&guid) != S_OK || StringFromGUID2(guid, text, 64) == 0) Fail("a new GUID");
  std::wstring id(text + 1, wcslen(text) - 2);  // without the braces, as Windows stores it
  if (RegSetValueExW(crypto, L"MachineGuid", 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                     DWORD((id.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    Fail("writing the machine identifier");
  // The user's folders (desktop, documents, application data) are this process's own too: the
  // shell reads where they are from the user's key, now the one above.
  HKEY folders = CreateKey(
      user, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");
  if (!folders) Fail("creating the user's folders");
  for (const auto& [value, name] : {std::pair{L"Desktop", "Desktop"},
                                    {L"Personal", "Documents"},
                                    {L"AppData", "AppData"},
                                    {L"Local AppData", "LocalAppData"}}) {
    std::wstring dir = platform::win::Wide(platform::ToUtf16(MakeScratchDir(name)));
    if (RegSetValueExW(folders, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                       DWORD((dir.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
      Fail("setting the user's folders");
  }
  RegCloseKey(folders);
  RegCloseKey(wow);
  RegCloseKey(crypto);
  // HKEY_CURRENT_USER last: the other two were made beneath the real one.
  if (RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine) != ERROR_SUCCESS ||
      RegOverridePredefKey(HKEY_CLASSES_ROOT, classes) != ERROR_SUCCESS ||
      RegOverridePredefKey(HKEY_CURRENT_USER, user) != ERROR_SUCCESS)
    Fail("redirecting the registry roots");
  RegCloseKey(machine);
  RegCloseKey(user);
  RegCloseKey(classes);
}

void TearDownProcessMachine() {
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  RegDeleteTreeW(HKEY_CURRENT_USER, MachineKey().c_str());
}

bool PlantSymlink(const std::string& target, const std::string& link) {
  // Once per process: whether a link made here leads where it says.
  static const bool usable = [] {
    std::string dir = MakeScratchDir("link-probe");
    HANDLE file = CreateFileW(WideOf(dir + "\\target").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    std::wstring probe = WideOf(dir + "\\link");
    return MakeLink(L"target", probe) &&
           GetFileAttributesW(probe.c_str()) != INVALID_FILE_ATTRIBUTES;
  }();
  std::string native = target;
  for (char& c : native) c = c == '/' ? '\\' : c;
  return usable && MakeLink(WideOf(native), WideOf(link));
}

std::u16string NewMachineFolder(const std::string& name) {
  return platform::ToUtf16(MakeScratchDir(name));
}

}  // namespace kivelo::test
