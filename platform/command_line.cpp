#include "platform/command_line.h"

namespace kivelo::platform {

std::vector<std::u16string> ParseCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  size_t i = 0;
  // The program name: no escapes, quotes only group.
  std::u16string program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    if (line[i] == u'"') {
      quoted = !quoted;
    } else if (!quoted && blank(line[i])) {
      break;
    } else {
      program.push_back(line[i]);
    }
  }
  args.push_back(program);
  for (;;) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    quoted = false;
    while (i < line.size() && (quoted || !blank(line[i]))) {
      if (line[i] == u'\\') {
        size_t run = 0;
        while (i < line.size() && line[i] == u'\\') ++i, ++run;
        if (i < line.size() && line[i] == u'"') {
          arg.append(run / 2, u'\\');
          if (run % 2 == 1) {
            arg.push_back(u'"');
            ++i;
          }
        } else {
          arg.append(run, u'\\');
        }
      } else if (line[i] == u'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg.push_back(u'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(line[i++]);
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace kivelo::platform
