// The compiled-in bundle on Windows: resources of the executable named by their bundle path,
// found whatever the case the resource script wrote them in, read byte for byte, and only
// through the provider's path checks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "toolkit/resource_provider.h"

namespace kivelo::toolkit::test {
namespace {

std::string Fixture() {
  std::ifstream in(KIVELO_TOOLKIT_FIXTURES "/bundle-probe.xml", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(BundleResourceTest, ResourcesAreFoundByTheirPathInAnyCase) {
  const std::string expected = Fixture();
  ASSERT_NE(expected.find("安装程序"), std::string::npos);
  // The script upper-cases the names; the toolkit asks in the bundle's own lower case.
  for (const char* prefix : {"/kivelo/test/", "/kivelo/test", "/KIVELO/Test/"}) {
    BundleResourceProvider provider(prefix);
    EXPECT_EQ(provider.Read("layout/probe.xml"), expected) << prefix;
    EXPECT_EQ(provider.Read("LAYOUT/Probe.XML"), expected) << prefix;
  }
  EXPECT_EQ(ReadNamedResource(BundleResourceProvider("/kivelo/test/"), "layout:probe"), expected);
}

TEST(BundleResourceTest, AbsentOrUnsafePathsReadNothing) {
  BundleResourceProvider provider("/kivelo/test/");
  BundleResourceProvider inner("/kivelo/test/layout/");
  EXPECT_TRUE(inner.Read("probe.xml"));
  struct Case {
    const BundleResourceProvider& provider;
    const char* path;
  } cases[] = {
      {provider, "layout/none.xml"},
      {provider, "layout"},
      {provider, ""},
      {provider, "/layout/probe.xml"},
      {provider, "layout\\probe.xml"},
      {provider, "layout//probe.xml"},
      {inner, "../layout/probe.xml"},
      {inner, "./probe.xml"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.provider.Read(c.path), std::nullopt) << c.path;
  // A name that would read as a resource number is no path.
  EXPECT_EQ(BundleResourceProvider("#1").Read("x"), std::nullopt);
}

}  // namespace
}  // namespace kivelo::toolkit::test
