// The one-time steps of the first install run of a service: the product's directories and
// manifest copy, and the move of the user's themes from an earlier resource directory. The
// service decides which run does them (RunContext::prepare_workspace, migrate_resources).
#pragma once

#include "engine/run_context.h"

namespace kivelo {

void PrepareWorkspace(const RunContext& run);
// Posts UM_MIGRATE_STEP to the service window per theme folder moved (or attempted).
void MigrateResources(const RunContext& run);

}  // namespace kivelo
