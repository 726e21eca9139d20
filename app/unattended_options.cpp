#include "app/unattended_options.h"

#include <charconv>

#include "app/unattended_help.h"
#include "util/text_util.h"

namespace kivelo {

namespace {

constexpr char kOptionsHelp[] = R"(Usage: kivelo-installer [OPTIONS]

Without options the installer opens its window. With --silent it installs without a window
and never waits for an answer:

  --silent                 install unattended
  --list                   print the module list after the manifest request and the initial
                           selection (id, key, version, package bytes, unpacked bytes, state),
                           then exit
  --components=A,B,...     the optional modules to install, by key (see --list); modules of an
                           earlier installation stay selected; without it the initial
                           selection stands
  --install-dir=DIR        product directory (default: the earlier installation's, else
                           %APPDATA%\Kivelo)
  --resource-dir=DIR       wallpaper resource directory (default: the earlier installation's,
                           else the suggestion for the roomiest fixed drive)
  --game-dir=DIR           game directory (likewise)
  --no-start-on-boot       do not start the product at log-on
  --force-close            close running suite programs instead of failing
  --retries=N              start a failed installation run again up to N times (default 0)
  --launch                 start the product when installed
  --json                   one JSON object per event on standard output
  --log=FILE               write diagnostics to FILE instead of standard error
  --help                   this text

)";

constexpr char kExitHelp[] = R"(
Exit status: 0 installed, 1 internal error, 2 usage (unknown option, value or component, or
an argument that is not text in the locale's character set), 3 a directory failed its check,
4 suite programs running, 5 module list unavailable, 6 download failed, 7 extraction failed,
8 another installer is running, 9 no display for the window, 10 nothing to install (the module
list offers nothing, or nothing was chosen), 11 the product could not be registered (its files
are in place), 12 asked to end before it was done (SIGTERM or SIGINT, on Windows Ctrl+C,
Ctrl+Break, the console closed or the session ending): transfers stopped and the run's
temporary files removed. A second request while it ends ends it at once. 13 the module list
was refused: its signature (the manifest's URL followed by .sig) is missing where one is
required, malformed, made with an unknown key or does not match, it was signed before the
newest one this machine has accepted (a replay), or a file it names has no sha256; nothing is
downloaded after the manifest and its signature. 14 runs as the local system account without
--install-dir, 15 runs as another account than the desktop user and cannot reach that user's
profile; nothing is written in either case.
)";

}  // namespace

std::string UnattendedHelp() { return std::string(kOptionsHelp) + kSystemHelp + kExitHelp; }

std::optional<std::u16string> SystemAccountRefusal(bool runs_as_local_system,
                                                   const UnattendedOptions& options) {
  if (!runs_as_local_system || !options.silent || options.list || options.install_dir)
    return std::nullopt;
  return u"the installer runs as the local system account, whose application data no user "
         u"sees: give the product directory with --install-dir";
}

namespace {

// The "=" is part of the prefix: "--retries=3" gives "3" and "--retries=" gives an empty value
// with true, but a bare "--retries" does not match and ends up as an unknown option. `value` is
// untouched on false.
bool Value(const std::string& arg, const char* name, std::string* value) {
  std::string prefix = std::string(name) + "=";
  if (!arg.starts_with(prefix)) return false;
  *value = arg.substr(prefix.size());
  return true;
}

}  // namespace

// Where an option is repeated, the last one wins.
bool ParseUnattendedOptions(const std::vector<std::string>& args, UnattendedOptions* o,
                            std::string* error) {
  for (const auto& arg : args) {
    std::string v;
    if (arg == "--help" || arg == "-h") {
      o->help = true;
    } else if (arg == "--silent") {
      o->silent = true;
    } else if (arg == "--list") {
      o->list = true;
    } else if (arg == "--json") {
      o->json = true;
    } else if (arg == "--launch") {
      o->launch = true;
    } else if (arg == "--force-close") {
      o->force_close = true;
    } else if (arg == "--no-start-on-boot") {
      o->start_on_boot = false;
    } else if (Value(arg, "--components", &v)) {
      std::vector<std::u16string> keys;
      // Empty pieces are dropped, so "A,,B" gives A and B.
      for (auto& k : SplitText(Utf8ToWide(v), u",")) {
        if (!k.empty()) keys.push_back(k);
      }
      // Set even when no key is left: "--components=" stores an empty list, which differs from the
      // unset optional of an absent option.
      o->components = keys;
    } else if (Value(arg, "--install-dir", &v)) {
      o->install_dir = Utf8ToWide(v);
    } else if (Value(arg, "--resource-dir", &v)) {
      o->resource_dir = Utf8ToWide(v);
    } else if (Value(arg, "--game-dir", &v)) {
      o->game_dir = Utf8ToWide(v);
    } else if (Value(arg, "--retries", &v)) {
      // from_chars skips no spaces and takes no plus sign.
      int n = -1;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      // The end test refuses trailing text: "3x" parses as 3 but stops at the "x". An empty value
      // or one too large for int sets `ec`, and "-1" parses but falls to the range test.
      if (ec != std::errc() || end != v.data() + v.size() || n < 0 || n > 100) {
        *error = "--retries takes a whole number from 0 to 100, not \"" + v + "\"";
        return false;
      }
      o->retries = n;
    } else if (Value(arg, "--log", &v)) {
      if (v.empty()) {
        *error = "--log needs a file name";
        return false;
      }
      o->log_file = v;
    } else {
      *error = "unknown option \"" + arg + "\" (see --help)";
      return false;
    }
  }
  // Reached with no arguments too, which therefore fail here, as does "--json" alone.
  if (!o->help && !o->silent && !o->list) {
    *error = "options need --silent or --list (see --help)";
    return false;
  }
  return true;
}

}  // namespace kivelo
