#include "platform/win/folder_security.h"
// After windows.h (through the header above): sddl.h needs its types.
#include <sddl.h>

#include <string>
#include <vector>

namespace kivelo::platform::win {
namespace {

// The user this process runs as, as a SID string ("S-1-5-21-..."); empty when unknown.
std::wstring ProcessUserSid() {
  ScopedHandle token;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  token.Reset(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return {};
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return {};
  }
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

}  // namespace

SecurityDescriptor FolderSecurity(FolderAccess access) {
  // "P": protected, nothing inherited from the parent; "OICI": inherited by files and folders.
  // 0x1301bf is "modify" (read, write, execute, delete), 0x1200a9 "read and execute".
  std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  if (access == FolderAccess::kBelowDriveRoot) {
    const std::wstring user = ProcessUserSid();
    if (user.empty()) {
      Complain("cannot read the process's user for a folder's access", u"");
      return nullptr;
    }
    sddl += L"(A;OICI;0x1301bf;;;" + user + L")(A;OICI;0x1200a9;;;BU)";
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    Complain("cannot make a folder's access", u"");
    return nullptr;
  }
  return SecurityDescriptor(descriptor);
}

}  // namespace kivelo::platform::win
