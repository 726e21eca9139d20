// kivelo-reg: the registry of a prefix from the command line, with the verbs and switches of
// the Windows "reg" command that people use: query, add, delete, export.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/prefix.h"
#include "platform/reg_hive.h"
#include "platform/registry.h"
#include "platform/utf.h"

namespace kivelo::platform {
namespace {

constexpr const char* kUsage = R"(Usage:
  kivelo-reg query  KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]
  kivelo-reg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f] [/reg:32 | /reg:64]
  kivelo-reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]
  kivelo-reg export KEY FILE [/y] [/reg:32 | /reg:64]

KEY starts with HKLM, HKCU or HKCR (or the full root names). The prefix is $KIVELO_PREFIX.
The native (64-bit) view is the default, as for reg on 64-bit Windows; /reg:32 shows what the
32-bit installer sees (HKLM\SOFTWARE redirected to HKLM\SOFTWARE\WOW6432Node).
TYPE: REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY,
REG_NONE. Strings are stored as the installer stores them: UTF-16 without a terminating null.
REG_MULTI_SZ data separates its strings with SEP (default \0). Without /f, add refuses to
replace a value and delete asks (or refuses when there is no terminal).
Exit status: 0 success, 1 failure.
)";

struct TypeName {
  uint32_t type;
  const char* name;
};
// Read in both directions: by TypeToName for printing and by NameToType for /t. A type listed here
// without a case of its own in BuildValue takes its /d data as hexadecimal digits.
constexpr TypeName kTypes[] = {
    {kRegNone, "REG_NONE"},
    {kRegSz, "REG_SZ"},
    {kRegExpandSz, "REG_EXPAND_SZ"},
    {kRegBinary, "REG_BINARY"},
    {kRegDword, "REG_DWORD"},
    {kRegMultiSz, "REG_MULTI_SZ"},
    {kRegQword, "REG_QWORD"},
    {kRegLink, "REG_LINK"},
    {kRegDwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
};

std::string TypeToName(uint32_t type) {
  for (const auto& t : kTypes) {
    if (t.type == type) return t.name;
  }
  return "REG_0x" + std::to_string(type);
}

// Ignores case, so "reg_dword" works as well. An unknown name gives nullopt, which BuildValue
// turns into an error.
std::optional<uint32_t> NameToType(const std::string& name) {
  for (const auto& t : kTypes) {
    if (strcasecmp(t.name, name.c_str()) == 0) return t.type;
  }
  return std::nullopt;
}

// The parsed command line. ParseArgs fills it once and the verb functions only read it. The
// defaults are what a command gets when the switch is absent.
struct Args {
  std::string verb;
  RegRoot root = RegRoot::kLocalMachine;
  std::u16string path;
  std::u16string root_name;
  // Three states matter here: unset means the command is about the key, an empty name means the
  // default value, other text names a value. Test the optional itself, not whether the name is
  // empty.
  std::optional<std::u16string> value;  // /v NAME or /ve (empty name)
  bool all_values = false;              // /va
  bool recurse = false;                 // /s for query
  bool force = false;                   // /f or /y
  std::string type = "REG_SZ";
  std::string data;
  // Tells a missing /d from an empty one. For the number types a missing /d stores 0, while /d ""
  // is refused as an invalid number.
  bool has_data = false;
  // Two characters, a backslash and a zero, not a null byte; it is matched against the text of /d
  // as typed.
  std::string separator = "\\0";
  std::string file;
  RegView view = RegView::k64;
};

// Returns the exit status 1, so a command can report and leave in one statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "ERROR: %s\n", message.c_str());
  return 1;
}

// Splits at the first backslash: "hkcu\Software\Demo" gives the root HKCU and the path
// "Software\Demo". A root alone, such as "HKLM", is valid and leaves the path empty, a case the
// functions below handle separately. False means that the root is unknown, and args is then
// untouched.
bool ParseKey(const std::string& text, Args* args) {
  struct Root {
    const char* short_name;
    const char* long_name;
    RegRoot root;
  };
  static const Root kRoots[] = {
      {"HKLM", "HKEY_LOCAL_MACHINE", RegRoot::kLocalMachine},
      {"HKCU", "HKEY_CURRENT_USER", RegRoot::kCurrentUser},
      {"HKCR", "HKEY_CLASSES_ROOT", RegRoot::kClassesRoot},
  };
  std::string head = text.substr(0, text.find('\\'));
  // Without a backslash, head is the whole text and there is nothing to skip; the size test keeps
  // substr from starting past the end, which would throw.
  std::string rest = head.size() < text.size() ? text.substr(head.size() + 1) : "";
  for (const auto& r : kRoots) {
    if (strcasecmp(head.c_str(), r.short_name) == 0 || strcasecmp(head.c_str(), r.long_name) == 0) {
      args->root = r.root;
      args->root_name = RegRootName(r.root);
      args->path = ToUtf16(rest);
      return true;
    }
  }
  return false;
}

// Checks the form of the command line but not whether a switch suits the verb: "/t" on a query is
// accepted and has no effect. The verb itself is checked later, in Main. When a switch is
// repeated, the last one counts.
bool ParseArgs(int argc, char** argv, Args* args, std::string* error) {
  if (argc < 3) {
    *error = "a verb and a key are needed";
    return false;
  }
  args->verb = argv[1];
  for (auto& c : args->verb) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (!ParseKey(argv[2], args)) {
    *error = std::string("invalid key name: ") + argv[2];
    return false;
  }
  // Switches start after the program name, the verb and the key; export has its file name in
  // between.
  int i = 3;
  if (args->verb == "export") {
    if (argc < 4) {
      *error = "export needs a file name";
      return false;
    }
    args->file = argv[i++];
  }
  for (; i < argc; ++i) {
    std::string a = argv[i];
    std::string low = a;
    for (auto& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Takes the following argument as the operand of the current switch and moves i, so the loop
    // does not read it as a switch. It is taken whatever it looks like: "/d /f" stores the text
    // "/f".
    auto next = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (low == "/v") {
      if (!next(&v)) return false;
      args->value = ToUtf16(v);
    } else if (low == "/ve") {
      args->value = u"";
    } else if (low == "/va") {
      args->all_values = true;
    } else if (low == "/s" && args->verb == "add") {
      // For add, /s carries the REG_MULTI_SZ separator, so this test has to stand before the plain
      // /s below. In the other order the separator would be read as an unknown parameter.
      if (!next(&args->separator)) return false;
    } else if (low == "/s") {
      args->recurse = true;
    } else if (low == "/f" || low == "/y") {
      args->force = true;
    } else if (low == "/t") {
      if (!next(&args->type)) return false;
    } else if (low == "/d") {
      if (!next(&args->data)) return false;
      args->has_data = true;
    } else if (low == "/reg:32") {
      args->view = RegView::k32;
    } else if (low == "/reg:64") {
      args->view = RegView::k64;
    } else {
      *error = "invalid parameter: " + a;
      return false;
    }
  }
  return true;
}

// Turns a value into one line of text. Strings stop at their first null, and string lists lose
// their trailing nulls and show the inner ones as "\0". A number whose data has the wrong size
// leaves the switch and is shown as hexadecimal bytes, so odd data stays visible.
std::string DisplayData(const RegValue& v) {
  char buf[32];
  switch (v.type) {
    case kRegSz:
    case kRegExpandSz: {
      std::u16string text = RegValueUnits(v);
      return ToUtf8(text.substr(0, text.find(u'\0')));
    }
    case kRegMultiSz: {
      std::u16string text = RegValueUnits(v);
      while (!text.empty() && text.back() == 0) text.pop_back();
      std::string out;
      for (char16_t c : text) out += c == 0 ? std::string("\\0") : ToUtf8(std::u16string(1, c));
      return out;
    }
    case kRegDword:
      if (v.data.size() == 4) {
        // The lowest byte comes first: 10 01 00 00 prints as 0x110. The top byte is cast before
        // the shift because a uint8_t is promoted to a signed int, where a shift by 24 could reach
        // the sign bit.
        uint32_t d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (uint32_t(v.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "0x%x", d);
        return buf;
      }
      break;
    case kRegQword:
      if (v.data.size() == 8) {
        uint64_t q = 0;
        // Starts at the last byte, the most significant one, and shifts it up as the lower ones
        // follow.
        for (int i = 7; i >= 0; --i) q = (q << 8) | v.data[i];
        std::snprintf(buf, sizeof buf, "0x%" PRIx64, q);
        return buf;
      }
      break;
  }
  // Binary data, types without a case above and numbers of an unexpected size end up here. Empty
  // data gives an empty string.
  std::string out;
  for (uint8_t b : v.data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

void PrintValue(const RegNamedValue& v) {
  std::string name = v.name.empty() ? "(Default)" : ToUtf8(v.name);
  std::printf("    %s    %s    %s\n", name.c_str(), TypeToName(v.value.type).c_str(),
              DisplayData(v.value).c_str());
}

std::string KeyTitle(const Args& args, const std::u16string& path) {
  return ToUtf8(args.root_name) + (path.empty() ? "" : "\\" + ToUtf8(path));
}

// Lists a key (and, with /s, every key below it). Returns the number of values printed.
int QueryKey(const Args& args, const std::u16string& path, bool top) {
  // A result of -1 means the key could not be read, which is different from 0 for a key that has
  // no values.
  std::vector<std::u16string> subkeys;
  std::vector<RegNamedValue> values;
  if (RegEnumKey(args.root, path, &subkeys, &values, args.view) != RegStatus::kOk) return -1;
  // The redirected path is for the printed titles. Child paths are built from the path as it was
  // asked for, because RegEnumKey gets the view again at each level.
  std::u16string stored = path.empty() ? path : RedirectedKeyPath(args.root, path, args.view);
  std::printf("\n%s\n", KeyTitle(args, stored).c_str());
  int count = 0;
  for (const auto& v : values) {
    PrintValue(v);
    ++count;
  }
  for (const auto& sub : subkeys) {
    std::u16string child = path.empty() ? sub : path + u"\\" + sub;
    if (args.recurse) {
      // A subkey that cannot be read returns -1. Clamping it to 0 keeps it from lowering the
      // count, and the listing goes on with the next subkey.
      count += std::max(0, QueryKey(args, child, false));
    } else if (top) {
      std::printf("%s\n", KeyTitle(args, stored + (stored.empty() ? u"" : u"\\") + sub).c_str());
    }
  }
  return count;
}

int Query(const Args& args) {
  if (args.value) {
    RegValue value;
    if (RegGetValue(args.root, args.path, *args.value, &value, args.view) != RegStatus::kOk) {
      return Fail("the system was unable to find the specified registry key or value.");
    }
    std::printf("\n%s\n",
                KeyTitle(args, RedirectedKeyPath(args.root, args.path, args.view)).c_str());
    PrintValue({*args.value, value});
    std::printf("\n");
    return 0;
  }
  // Only a negative count is a failure; an existing key with no values is a successful query.
  if (QueryKey(args, args.path, true) < 0) {
    return Fail("the system was unable to find the specified registry key or value.");
  }
  std::printf("\n");
  return 0;
}

// Base 0 lets the prefix choose the base: "16" is 16, "0x10" is 16 and "010" is 8. strtoull
// accepts a leading minus and wraps the result, hence the test of the first character. *out is
// written only on success.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would
  // otherwise make a good number fail.
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > max || text[0] == '-') return false;
  *out = v;
  return true;
}

// Builds the type and bytes to store from /t and /d without touching the registry. On false, error
// is set and value may be half filled, so the caller must drop it.
bool BuildValue(const Args& args, RegValue* value, std::string* error) {
  auto type = NameToType(args.type);
  if (!type) {
    *error = "unknown type " + args.type;
    return false;
  }
  value->type = *type;
  switch (*type) {
    case kRegSz:
    case kRegExpandSz:
      *value = RegStringValue(ToUtf16(args.data), *type);
      return true;
    case kRegMultiSz: {
      std::u16string all;
      std::string rest = args.data;
      while (!rest.empty()) {
        size_t at = rest.find(args.separator);
        all += ToUtf16(rest.substr(0, at)) + u'\0';
        rest = at == std::string::npos ? "" : rest.substr(at + args.separator.size());
      }
      // Closes the list with one more null after the last string's own. With the default
      // separator, "one\0two" becomes one, null, two, null, null; empty data becomes a single
      // null.
      all += u'\0';
      *value = RegStringValue(all, kRegMultiSz);
      return true;
    }
    case kRegDword:
    case kRegQword: {
      uint64_t n = 0;
      bool dword = *type == kRegDword;
      // The limit depends on the type: 4294967296 is refused for a REG_DWORD and accepted for a
      // REG_QWORD.
      if (!ParseNumber(args.has_data ? args.data : "0", dword ? 0xFFFFFFFFull : ~0ull, &n)) {
        *error = "invalid number: " + args.data;
        return false;
      }
      value->data.clear();
      // Lowest byte first, matching DisplayData: 258 as a REG_DWORD is stored as 02 01 00 00.
      for (int i = 0; i < (dword ? 4 : 8); ++i) value->data.push_back(uint8_t(n >> (8 * i)));
      return true;
    }
    default: {
      value->data.clear();
      if (args.data.size() % 2 != 0) {
        *error = "binary data needs an even number of hexadecimal digits";
        return false;
      }
      // Two digits make one byte. The "0x" in front makes ParseNumber read them as hexadecimal, so
      // "10" is 16, and it also makes a sign or a blank inside the pair fail. No data at all gives
      // an empty value.
      for (size_t i = 0; i < args.data.size(); i += 2) {
        uint64_t b = 0;
        if (!ParseNumber("0x" + args.data.substr(i, 2), 0xFF, &b)) {
          *error = "invalid hexadecimal data: " + args.data;
          return false;
        }
        value->data.push_back(uint8_t(b));
      }
      return true;
    }
  }
}

// Without /v or /ve this creates just the key, and /t and /d are not looked at.
int Add(const Args& args) {
  if (!args.value) {
    RegStatus s = RegCreateKey(args.root, args.path, args.view);
    return s == RegStatus::kOk ? 0 : Fail("the key could not be created.");
  }
  RegValue value;
  std::string error;
  // Done before the registry is asked, so a bad type or bad data is reported even when the value
  // already exists.
  if (!BuildValue(args, &value, &error)) return Fail(error);
  RegValue existing;
  if (!args.force &&
      RegGetValue(args.root, args.path, *args.value, &existing, args.view) == RegStatus::kOk) {
    return Fail("the value exists; use /f to overwrite it.");
  }
  if (RegSetValue(args.root, args.path, *args.value, value, args.view) != RegStatus::kOk) {
    return Fail("the value could not be stored.");
  }
  std::printf("The operation completed successfully.\n");
  return 0;
}

// Without a terminal on standard input the answer is no, so a script has to pass /f instead of
// hanging on a prompt. Only the first letter of the answer counts, and end of input is a no.
bool Confirm(const std::string& what) {
  if (!isatty(STDIN_FILENO)) return false;
  std::printf("Permanently delete %s (Yes/No)? ", what.c_str());
  std::fflush(stdout);
  char line[16] = {};
  return std::fgets(line, sizeof line, stdin) && (line[0] == 'y' || line[0] == 'Y');
}

// A named value goes before /va, and /va before the whole key. The prompt text and the action
// below choose in this same order and must be changed together, or the user would confirm
// something else than what is deleted.
int Delete(const Args& args) {
  std::string what = args.value        ? "the registry value " + ToUtf8(*args.value)
                     : args.all_values ? "all values under " + KeyTitle(args, args.path)
                                       : "the registry key " + KeyTitle(args, args.path);
  if (!args.force && !Confirm(what)) return Fail("not confirmed; use /f to delete without asking.");
  RegStatus s;
  if (args.value) {
    s = RegDeleteValue(args.root, args.path, *args.value, args.view);
  } else if (args.all_values) {
    std::vector<RegNamedValue> values;
    // The names are gathered first, so the list does not change while values are being deleted.
    // After the first failure s stops further deletions, but values already deleted stay deleted.
    // The key and its subkeys remain.
    s = RegEnumKey(args.root, args.path, nullptr, &values, args.view);
    for (const auto& v : values) {
      if (s == RegStatus::kOk) s = RegDeleteValue(args.root, args.path, v.name, args.view);
    }
  } else {
    s = RegDeleteTree(args.root, args.path, args.view);
  }
  if (s != RegStatus::kOk)
    return Fail("the system was unable to find the specified registry key or value.");
  std::printf("The operation completed successfully.\n");
  return 0;
}

// Adds the key and everything below it to the hive, parents before children. A key that cannot be
// read is left out with its subtree and without a message, which is why Export checks the starting
// key itself.
void Collect(const Args& args, const std::u16string& path, RegHive* out) {
  std::vector<std::u16string> subkeys;
  std::vector<RegNamedValue> values;
  if (RegEnumKey(args.root, path, &subkeys, &values, args.view) != RegStatus::kOk) return;
  if (!path.empty()) {
    // Stored under the redirected path, so the export names the place where the data is. The
    // recursion keeps the unredirected path, as QueryKey does.
    out->Create(RedirectedKeyPath(args.root, path, args.view)).values = values;
  }
  for (const auto& sub : subkeys) Collect(args, path.empty() ? sub : path + u"\\" + sub, out);
}

int Export(const Args& args) {
  if (!args.path.empty() && !RegKeyExists(args.root, args.path, args.view)) {
    return Fail("the system was unable to find the specified registry key or value.");
  }
  if (!args.force && access(args.file.c_str(), F_OK) == 0) {
    return Fail(args.file + " exists; use /y to overwrite it.");
  }
  // The hive is complete in memory before the file is opened, as opening for writing empties an
  // existing file.
  RegHive hive;
  Collect(args, args.path, &hive);
  FILE* f = std::fopen(args.file.c_str(), "wb");
  if (f == nullptr) return Fail("cannot write " + args.file + ": " + std::strerror(errno));
  std::string text = SerializeRegHive(hive, args.root_name);
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that it runs even after a failed write. It can fail on its own, since
  // buffered data may reach the disk only now.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return Fail("cannot write " + args.file);
  std::printf("The operation completed successfully.\n");
  return 0;
}

int Main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Args args;
  std::string error;
  // A command line that cannot be parsed gets its message and the usage on standard error; help
  // that was asked for goes to standard output with status 0.
  if (!ParseArgs(argc, argv, &args, &error)) {
    Fail(error);
    std::fputs(kUsage, stderr);
    return 1;
  }
  PrefixDir();
  if (args.verb == "query") return Query(args);
  if (args.verb == "add") return Add(args);
  if (args.verb == "delete") return Delete(args);
  if (args.verb == "export") return Export(args);
  // Reached after the key has parsed, so a line with both a bad key and a bad verb reports the
  // key.
  Fail("unknown verb " + args.verb);
  std::fputs(kUsage, stderr);
  return 1;
}

}  // namespace
}  // namespace kivelo::platform

int main(int argc, char** argv) { return kivelo::platform::Main(argc, argv); }
