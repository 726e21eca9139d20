#include "platform/command_line.h"

namespace kivelo::platform {
namespace {

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Where the program name of a command line ends: at the first blank outside quotation marks.
size_t ProgramNameEnd(std::u16string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') {
      quoted = !quoted;
    } else if (!quoted && Blank(line[i])) {
      return i;
    }
  }
  return line.size();
}

// One argument as the parser reads it back: as it is when it holds no blank or quotation mark,
// else in quotation marks, with the backslashes before a quotation mark (or before the closing
// one) doubled and each quotation mark escaped.
void AppendQuoted(std::u16string_view arg, std::u16string* out) {
  if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
    *out += arg;
    return;
  }
  out->push_back(u'"');
  size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out->append(backslashes * 2 + 1, u'\\');
    } else {
      out->append(backslashes, u'\\');
    }
    backslashes = 0;
    out->push_back(c);
  }
  out->append(backslashes * 2, u'\\');
  out->push_back(u'"');
}

}  // namespace

std::optional<std::u16string> BuildCommandLine(std::u16string_view program,
                                               const std::vector<std::u16string>& args,
                                               std::u16string_view raw_tail) {
  if (program.find(u'"') != std::u16string_view::npos) return std::nullopt;
  std::u16string line = u"\"" + std::u16string(program) + u"\"";
  for (const auto& arg : args) {
    line.push_back(u' ');
    AppendQuoted(arg, &line);
  }
  if (!raw_tail.empty()) line += u" " + std::u16string(raw_tail);
  return line;
}

std::u16string ReplaceProgramName(std::u16string_view program, std::u16string_view command_line) {
  return u"\"" + std::u16string(program) + u"\"" +
         std::u16string(command_line.substr(ProgramNameEnd(command_line)));
}

std::vector<std::u16string> ParseCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  size_t i = 0;
  // The program name: no escapes, quotes only group.
  std::u16string program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    if (line[i] == u'"') {
      quoted = !quoted;
    } else if (!quoted && Blank(line[i])) {
      break;
    } else {
      program.push_back(line[i]);
    }
  }
  args.push_back(program);
  for (;;) {
    while (i < line.size() && Blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    quoted = false;
    while (i < line.size() && (quoted || !Blank(line[i]))) {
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
