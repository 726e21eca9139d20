#include "app/unattended_options.h"

#include <gtest/gtest.h>

#include <regex>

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

// Under the local system account an installation needs its directory given; a listing, or any
// other account, goes on.
TEST(UnattendedOptionsTest, SystemAccountNeedsAnInstallDirectory) {
  struct Case {
    std::vector<std::string> args;
    bool system;
    bool refused;
  };
  const Case cases[] = {
      {{"--silent"}, true, true},
      {{"--silent", "--install-dir=D:\\Kivelo"}, true, false},
      {{"--silent", "--resource-dir=D:\\R"}, true, true},
      {{"--list"}, true, false},
      {{"--silent"}, false, false},
  };
  for (const Case& c : cases) {
    UnattendedOptions o;
    std::string error;
    ASSERT_TRUE(ParseUnattendedOptions(c.args, &o, &error)) << error;
    const auto refusal = SystemAccountRefusal(c.system, o);
    EXPECT_EQ(refusal.has_value(), c.refused) << c.args.back() << " system=" << c.system;
    if (refusal) {
      EXPECT_NE(refusal->find(u"--install-dir"), std::u16string::npos);
    }
  }
}

// The help names every exit code, and what is true of this system only: the prefix's drive map
// on the emulated machine, the elevation an unelevated caller meets on Windows.
TEST(UnattendedOptionsTest, HelpFitsTheSystem) {
  const std::string help = UnattendedHelp();
  for (int code = 0; code <= int(ExitCode::kOtherUser); ++code) {
    const std::regex listed("(^|\\s)" + std::to_string(code) + " [a-z]");
    EXPECT_TRUE(std::regex_search(help, listed)) << code;
  }
  EXPECT_NE(help.find("--install-dir=DIR"), std::string::npos);
#ifdef _WIN32
  EXPECT_EQ(help.find("drives.ini"), std::string::npos);
  EXPECT_NE(help.find("740 (ERROR_ELEVATION_REQUIRED)"), std::string::npos);
#else
  EXPECT_NE(help.find("drives.ini of the prefix"), std::string::npos);
  EXPECT_EQ(help.find("740"), std::string::npos);
#endif
}

}  // namespace
}  // namespace kivelo
