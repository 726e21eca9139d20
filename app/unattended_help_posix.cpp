#include "app/unattended_help.h"

namespace kivelo {

const char kSystemHelp[] =
    R"(Directories are Windows paths of the installer's machine (C:\..., see drives.ini of the prefix).
)";

}  // namespace kivelo
