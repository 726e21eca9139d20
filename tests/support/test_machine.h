// This test process's own machine state, so that tests run side by side and leave nothing for
// the next run to read back.
#pragma once

#include <string>

namespace kivelo::test {

// Called by the test main before the first test and after the last. On Linux the emulated
// machine lives in a fresh prefix of this process. On Windows the file system and registry are
// the real, shared ones: the registry's roots are redirected to keys of this process (removed at
// the end), with a machine identifier of their own, and the temporary folder and the user's
// folders (desktop, documents, application data) are folders of this process.
void SetUpProcessMachine();
void TearDownProcessMachine();

// A new empty folder of this process's own, as the Windows path the code under test takes.
std::u16string NewMachineFolder(const std::string& name);

// A symbolic link at the host path `link` to `target`. False when this system makes none that
// can be followed (Windows without the privilege; Wine, whose links lead nowhere): the caller
// skips with that reason.
bool PlantSymlink(const std::string& target, const std::string& link);

}  // namespace kivelo::test
