// The toolkit draws with the system's own components: WIC finds its codecs, DirectWrite its
// fonts and Direct2D (under Wine) its display adapter through the registry's machine and class
// roots, which the test main's per-process machine replaces with empty keys of this process.
// The toolkit's tests write nothing to the registry, so they see the real roots again.
#include <gtest/gtest.h>
#include <windows.h>

namespace {

class SystemRegistry : public ::testing::Environment {
 public:
  void SetUp() override {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_CURRENT_USER})
      ASSERT_EQ(RegOverridePredefKey(root, nullptr), ERROR_SUCCESS);
  }
};

::testing::Environment* const kSystemRegistry =
    ::testing::AddGlobalTestEnvironment(new SystemRegistry);

}  // namespace
