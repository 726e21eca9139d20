// The one-time steps of the first install run of a process: the product's directories and
// manifest copy, and the move of the user's themes from an earlier resource directory.
#pragma once

#include <string>

#include "engine/install_service.h"

namespace kivelo {

// Both run once per process (process-wide flags); later calls do nothing.
void PrepareWorkspaceOnce(const InstallService& service);
// Posts UM_MIGRATE_STEP per theme folder moved (or attempted).
void MigrateResourcesOnce(const InstallService& service);

}  // namespace kivelo
