#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/test_prefix.h"

namespace kivelo::test {
void RemoveScratch();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Set before anything asks for the prefix; KEEP_PREFIX=1 leaves it for a look afterwards.
  setenv("KIVELO_PREFIX", kivelo::test::PrefixRoot().c_str(), 1);
  int rc = RUN_ALL_TESTS();
  if (getenv("KIVELO_KEEP_PREFIX") == nullptr) kivelo::test::RemoveScratch();
  return rc;
}
