/*
 * Feeds argument lists straight to the parser without starting the installer: one list is checked
 * field by field, the others must be refused with a message.
 */
#include "app/unattended_options.h"

#include <gtest/gtest.h>

namespace kivelo {
namespace {

TEST(UnattendedOptionsTest, ParsesAndRefuses) {
  UnattendedOptions o;
  std::string error;
  ASSERT_TRUE(ParseUnattendedOptions(
      {"--silent", "--components=GameCenter,,Rainmeter", "--install-dir=D:\\奇乐", "--retries=3",
       "--no-start-on-boot", "--json", "--log=/tmp/x.log"},
      &o, &error))
      << error;
  EXPECT_TRUE(o.silent && o.json && !o.start_on_boot);
  // The empty item between the two commas is dropped, leaving two names.
  EXPECT_EQ(*o.components, (std::vector<std::u16string>{u"GameCenter", u"Rainmeter"}));
  EXPECT_EQ(*o.install_dir, u"D:\\奇乐");
  EXPECT_EQ(o.retries, 3);
  EXPECT_EQ(o.log_file, "/tmp/x.log");

  const std::vector<std::vector<std::string>> bad = {
      {"--silent", "--frobnicate"},
      {"--silent", "--retries=-1"},
      {"--silent", "--retries=x"},
      {"--silent", "--log="},
      {"--json"},
      {"--silent", "silent"},
  };
  for (const auto& args : bad) {
    // Fresh for each case, so a message left by an earlier one cannot satisfy the check on why.
    UnattendedOptions b;
    std::string why;
    EXPECT_FALSE(ParseUnattendedOptions(args, &b, &why)) << args.back();
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace kivelo
