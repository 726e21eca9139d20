#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/support/test_prefix.h"

namespace kivelo::test {
void RemoveScratch();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Set before anything asks for the prefix; KEEP_PREFIX=1 leaves it for a look afterwards.
  // putenv, not setenv: it is there on both systems. The text must outlive the process's use.
  static std::string variable = "KIVELO_PREFIX=" + kivelo::test::PrefixRoot();
  putenv(variable.data());
  int rc = RUN_ALL_TESTS();
  if (getenv("KIVELO_KEEP_PREFIX") == nullptr) kivelo::test::RemoveScratch();
  return rc;
}
