#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "app/console.h"

namespace kivelo {

namespace {

// The character set of the locale the user's environment names, read without changing this
// process's locale. The C locale's (ASCII) is read as UTF-8, as today's systems write it.
std::string LocaleCharset() {
  std::string charset = "UTF-8";
  if (locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr))) {
    const char* codeset = nl_langinfo_l(CODESET, locale);
    if (codeset != nullptr && *codeset != '\0' && std::strcmp(codeset, "ANSI_X3.4-1968") != 0) {
      charset = codeset;
    }
    freelocale(locale);
  }
  return charset;
}

// `text` from `charset` into UTF-8; false at the first sequence that is not valid there.
bool Decode(iconv_t converter, std::string_view text, std::string* out) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  out->clear();
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char buffer[256];
  while (in_left > 0) {
    char* o = buffer;
    size_t out_left = sizeof buffer;
    const size_t r = iconv(converter, &in, &in_left, &o, &out_left);
    out->append(buffer, size_t(o - buffer));
    if (r == size_t(-1) && errno != E2BIG) return false;
  }
  char* o = buffer;
  size_t out_left = sizeof buffer;
  if (iconv(converter, nullptr, nullptr, &o, &out_left) == size_t(-1)) return false;
  out->append(buffer, size_t(o - buffer));
  return true;
}

}  // namespace

bool CommandLineArguments(int argc, char** argv, std::vector<std::string>* args,
                          std::string* error) {
  args->clear();
  if (argc <= 1) return true;
  const std::string charset = LocaleCharset();
  iconv_t converter = iconv_open("UTF-8", charset.c_str());
  if (converter == iconv_t(-1)) {
    *error = "the locale's character set " + charset + " cannot be read";
    return false;
  }
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    std::string text;
    ok = Decode(converter, argv[i], &text);
    if (ok) {
      args->push_back(std::move(text));
    } else {
      *error = "argument " + std::to_string(i) +
               " is not valid text in the locale's character set (" + charset + ")";
    }
  }
  iconv_close(converter);
  return ok;
}

void ConnectConsole() {}
void RestoreConsole() {}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool AppendStderrTo(const std::string& path) {
  return std::freopen(path.c_str(), "a", stderr) != nullptr;
}

}  // namespace kivelo
