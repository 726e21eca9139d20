// Whose profile: the rule on plain facts (the same on every system).
#include "platform/user_profile.h"

#include <gtest/gtest.h>

namespace kivelo::platform {
namespace {

TEST(UserProfileTest, DesktopUserDecidesWhoseProfile) {
  constexpr char16_t kAdmin[] = u"S-1-5-21-1-2-3-500";
  constexpr char16_t kUser[] = u"S-1-5-21-1-2-3-1001";
  struct Case {
    const char* name;
    std::optional<std::u16string> desktop;
    bool opens;
    ProfileOwner owner;
  };
  const Case cases[] = {
      {"no desktop shell", std::nullopt, false, ProfileOwner::kOwn},
      {"shell's account unreadable", u"", true, ProfileOwner::kRefused},
      {"same account", kAdmin, false, ProfileOwner::kOwn},
      {"same account, opens", kAdmin, true, ProfileOwner::kOwn},
      {"over the shoulder", kUser, true, ProfileOwner::kDesktopUser},
      {"over the shoulder, unreachable", kUser, false, ProfileOwner::kRefused},
  };
  for (const Case& c : cases) {
    const ProfileDecision d = DecideProfileOwner(kAdmin, c.desktop, c.opens);
    EXPECT_EQ(d.owner, c.owner) << c.name;
    // Only a refusal has something to tell, and it always has.
    EXPECT_EQ(d.message.empty(), c.owner != ProfileOwner::kRefused) << c.name;
  }
}

}  // namespace
}  // namespace kivelo::platform
