// The dev server's fault keys: a value a test mistypes must be refused by name, never wrap
// into another status or an unbounded wait.
#include <gtest/gtest.h>

#include <string>

#include "tools/dev_server/fault.h"

namespace kivelo::dev_server {
namespace {

TEST(DevServerFaultTest, ValuesAreReadOrRefusedByName) {
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
    const char* error_names;  // what the refusal must name
  };
  const Case cases[] = {
      {"status", "503", true, ""},
      {"status", "4294967799", false, "HTTP status"},  // wrapped to 503 by an int cast
      {"status", "99", false, "HTTP status"},
      {"status", "600", false, "HTTP status"},
      {"status", "-1", false, "number"},
      {"status", "5x", false, "number"},
      {"redirect_status", "307", true, ""},
      {"redirect_status", "4294967598", false, "HTTP status"},
      {"stall_ms", "abc", false, "number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    Fault fault;
    std::string error;
    EXPECT_EQ(ReadFault({{c.key, c.value}}, &fault, &error), c.accepted);
    if (!c.accepted) {
      EXPECT_NE(error.find(c.key), std::string::npos) << error;
      EXPECT_NE(error.find(c.error_names), std::string::npos) << error;
    }
  }
}

TEST(DevServerFaultTest, WaitsAreBoundedAndFieldsKeptWhereAbsent) {
  Fault fault;
  std::string error;
  ASSERT_TRUE(ReadFault(
      {{"stall_ms", "4294967296000"}, {"delay_ms", "99999999999"}, {"stall", "7"}}, &fault, &error))
      << error;
  EXPECT_EQ(fault.stall_ms, 600000);
  EXPECT_EQ(fault.delay_ms, 600000);
  EXPECT_EQ(fault.stall_after, 7);
  EXPECT_EQ(fault.redirect_status, 302);  // absent: kept
  ASSERT_TRUE(ReadFault({{"stall_ms", "1500"}}, &fault, &error));
  EXPECT_EQ(fault.stall_ms, 1500);
  EXPECT_EQ(fault.stall_after, 7);
}

}  // namespace
}  // namespace kivelo::dev_server
