#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/test_machine.h"

namespace kivelo::test {
void RemoveScratch();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Before anything asks for the prefix or the registry; KEEP_PREFIX=1 leaves the prefix for a
  // look afterwards.
  kivelo::test::SetUpProcessMachine();
  int rc = RUN_ALL_TESTS();
  kivelo::test::TearDownProcessMachine();
  if (getenv("KIVELO_KEEP_PREFIX") == nullptr) kivelo::test::RemoveScratch();
  return rc;
}
