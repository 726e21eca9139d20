// The registry tool, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/registry.h"
#include "platform/utf.h"
#include "tests/support/shell_command.h"
#include "tests/support/test_prefix.h"

namespace kivelo::platform {
namespace {

using ToolRun = test::ShellRun;

// The arguments are appended as they stand, so each caller quotes its own keys and values.
ToolRun Tool(const std::string& args) {
  return test::Shell(std::string(KIVELO_REG_TOOL) + " " + args);
}

// One key is carried through the whole test, so the order of steps matters: later queries, exports
// and deletes rely on the values added first.
TEST(KiveloRegTest, QueryAddDeleteExport) {
  ToolRun guid = Tool(R"(query "HKLM\SOFTWARE\Microsoft\Cryptography" /v MachineGuid /reg:64)");
  EXPECT_EQ(guid.status, 0);
  EXPECT_NE(guid.out.find("MachineGuid    REG_SZ    "), std::string::npos) << guid.out;

  EXPECT_EQ(Tool(R"(add "HKLM\SOFTWARE\kivelo" /v installDir /d "D:\奇乐 x" /reg:32)").status, 0);
  EXPECT_EQ(Tool(R"(add 'HKLM\SOFTWARE\kivelo' /v n /t REG_DWORD /d 0x20 /reg:32)").status, 0);
  // n exists from the line above, so without /f the add is refused and the old value must survive.
  EXPECT_EQ(Tool(R"(add 'HKLM\SOFTWARE\kivelo' /v n /t REG_DWORD /d 1 /reg:32)").status, 1)
      << "replacing needs /f";
  EXPECT_EQ(Tool(R"(add 'HKLM\SOFTWARE\kivelo' /v q /t REG_QWORD /d 5 /reg:32)").status, 0);
  EXPECT_EQ(Tool(R"(add 'HKLM\SOFTWARE\kivelo' /v bad /t REG_DWORD /d nope)").status, 1);
  // What the 32-bit installer would read is where a 32-bit program puts it.
  RegValue v;
  ASSERT_EQ(RegGetValue(RegRoot::kLocalMachine, u"SOFTWARE\\kivelo", u"installDir", &v),
            RegStatus::kOk);
  EXPECT_EQ(v, RegStringValue(u"D:\\奇乐 x"));

  // Names the redirected key outright in the 64-bit view, where the values added with /reg:32 must
  // turn up.
  ToolRun q = Tool(R"(query 'HKLM\SOFTWARE\WOW6432Node\kivelo' /reg:64)");
  EXPECT_EQ(q.status, 0);
  EXPECT_NE(q.out.find("installDir    REG_SZ    D:\\奇乐 x"), std::string::npos) << q.out;
  // Still 0x20, so the refused add of 1 changed nothing. Numbers print in hexadecimal however they
  // were given: the decimal 5 of q shows as 0x5.
  EXPECT_NE(q.out.find("n    REG_DWORD    0x20"), std::string::npos) << q.out;
  EXPECT_NE(q.out.find("q    REG_QWORD    0x5"), std::string::npos) << q.out;
  ToolRun s = Tool(R"(query 'HKLM\SOFTWARE' /s /reg:64)");
  // The match spans the line break, so installDir must come directly under its key's heading.
  EXPECT_NE(s.out.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\kivelo\n    installDir"),
            std::string::npos)
      << s.out;

  std::string file = test::MakeScratchDir("export") + "/k.reg";
  EXPECT_EQ(Tool("export 'HKLM\\SOFTWARE\\kivelo' " + file + " /reg:32").status, 0);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\kivelo]\n\"installDir\"="),
            std::string::npos)
      << text.str();
  // The first export left the file in place, so this one would overwrite it.
  EXPECT_EQ(Tool("export 'HKLM\\SOFTWARE\\kivelo' " + file + " /reg:32").status, 1) << "needs /y";

  EXPECT_EQ(Tool(R"(delete 'HKLM\SOFTWARE\kivelo' /v n /reg:32)").status, 1) << "needs /f";
  // Status 0 here also shows that the refused delete left n in place; the query after it then
  // finds nothing.
  EXPECT_EQ(Tool(R"(delete 'HKLM\SOFTWARE\kivelo' /v n /f /reg:32)").status, 0);
  EXPECT_EQ(Tool(R"(query 'HKLM\SOFTWARE\kivelo' /v n /reg:32)").status, 1);
  // Without /v the key itself goes, along with installDir and q, which it still holds.
  EXPECT_EQ(Tool(R"(delete 'HKLM\SOFTWARE\kivelo' /f /reg:32)").status, 0);
  EXPECT_FALSE(RegKeyExists(RegRoot::kLocalMachine, u"SOFTWARE\\kivelo"));
  // An unknown root and an unknown command both end with status 1, as refused operations do.
  EXPECT_EQ(Tool("query 'HKXX\\a'").status, 1);
  EXPECT_EQ(Tool("frobnicate 'HKLM\\a'").status, 1);
}

}  // namespace
}  // namespace kivelo::platform
