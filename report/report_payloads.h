// The two report documents and the machine identifier one of them carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kivelo {

// {"installType": install_type, "moduleId": module_id} in the styled form: one member per line
// indented by a tab, keys in byte order, " : " between key and value, a final line break.
std::string BuildInstallReport(int32_t module_id, int32_t install_type);
// {"packName", "type": 1, "uid": MachineId(), "version"} in the same form; texts in UTF-8.
std::string BuildChannelReport(std::u16string_view pack_name, std::u16string_view version);

// Reads HKLM\SOFTWARE\Microsoft\Cryptography "MachineGuid" from the 64-bit view into
// MachineId; leaves it empty when the key or value is missing. Called once at start-up,
// before any report is built.
void LoadMachineGuid();
// The machine identifier as 8-bit text; empty until LoadMachineGuid found one. Thread-safe.
std::string MachineId();

}  // namespace kivelo
