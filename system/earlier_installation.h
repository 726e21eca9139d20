// What is known of an installation already on the machine: its generation and its modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo {

// The modules a first-generation installation is taken to contain (the list is cleared first).
void ProtectedComponentNames(std::vector<std::u16string>* names);

// Names of the immediate subdirectories of an earlier install directory, without "Browser" and
// "Main", each once, in the file system's order. Empty for an empty or unreadable directory.
void ListComponentDirs(std::u16string_view install_dir, std::vector<std::u16string>* names);

// The number before the first "." of a version, read as the runtime reads a long: 0 for none
// (empty or non-numeric), 1 for the first generation, more for later ones.
int32_t LeadingVersionNumber(std::u16string_view version);

}  // namespace kivelo
