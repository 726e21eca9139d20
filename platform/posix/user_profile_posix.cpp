// The emulated machine has one user, whose folders the prefix holds: whoever runs the
// installer (root through sudo included) installs into them.
#include "platform/user_profile.h"

namespace kivelo::platform {

ProfileDecision SettleProfileOwner() { return {ProfileOwner::kOwn, u""}; }

bool RunsAsLocalSystem() { return false; }

}  // namespace kivelo::platform
