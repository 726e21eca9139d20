// Facts about the emulated machine and this process. Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kivelo::platform {

struct WindowsVersion {
  uint32_t major = 6;
  uint32_t minor = 2;
};

// The version reported to the installer: on Windows what the system tells it (6.1 on Windows 7,
// 6.2 from Windows 8 on: its manifest names no later system), or the "version" key of section
// [windows] in <prefix>/system.ini.
WindowsVersion GetWindowsVersion();
bool SetWindowsVersion(WindowsVersion version);

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
};

// A random (version 4) GUID; empty only when the system has no randomness to give.
std::optional<Guid> NewGuid();

// This process's executable as a Windows path (Z:\... when it lies outside every drive).
std::u16string ExecutablePath();

// The login name used for the user's folders.
std::string UserName();

// /etc/machine-id formatted as the Windows machine identifier
// ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"), or a random GUID where there is none.
std::string HostMachineId();

// Called first thing by the program: large blocks go back to the system when freed, so that
// the decoders' dictionaries and models (megabytes each, one per extraction, each on a thread
// of its own) do not stay in the process after their extraction.
void ReturnLargeBlocksWhenFreed();

}  // namespace kivelo::platform
