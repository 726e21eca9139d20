// Windows command lines: what the installer builds to start a program must reach that program
// as exactly the arguments it was built from, whatever they hold (a directory of an earlier
// installation, a setup's target), and any line at all is split without fault.
//
// The input is read as UTF-16 units split at U+FFFF into a program name and its arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/command_line.h"

namespace {

using kivelo::fuzz::Check;
using kivelo::platform::BuildCommandLine;
using kivelo::platform::ParseCommandLine;
using kivelo::platform::ReplaceProgramName;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  std::vector<std::u16string> pieces(1);
  for (char16_t c : units) {
    if (c == 0xFFFF) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(c);
    }
  }
  const std::u16string program = pieces.front();
  const std::vector<std::u16string> args(pieces.begin() + 1, pieces.end());

  std::optional<std::u16string> line = BuildCommandLine(program, args);
  if (program.find(u'"') != std::u16string::npos) {
    Check(!line, "a program name with a quotation mark is refused");
  } else {
    Check(line.has_value(), "a line is built");
    std::vector<std::u16string> expected = {program};
    expected.insert(expected.end(), args.begin(), args.end());
    Check(ParseCommandLine(*line) == expected, "a built line parses back to its arguments");
  }

  // Any line: its arguments stay what they were when its program name is replaced.
  std::vector<std::u16string> parsed = ParseCommandLine(units);
  Check(!parsed.empty(), "a line has a program name");
  if (program.find(u'"') == std::u16string::npos) {
    std::vector<std::u16string> replaced = ParseCommandLine(ReplaceProgramName(program, units));
    parsed.front() = program;
    Check(replaced == parsed, "replacing the program name keeps the arguments");
  }
  return 0;
}
