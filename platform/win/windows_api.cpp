/*
 * Turns a Windows error code into one line on stderr, using the system's own message text.
 */
#include "platform/win/windows_api.h"

#include <cstdio>

#include "platform/utf.h"

namespace kivelo::platform::win {

void Complain(const char* what, std::u16string_view subject, DWORD error) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The text stays null when the system has no message for the code; FromWide then gives an empty
  // string and the number is still printed.
  std::u16string message = FromWide(text);
  LocalFree(text);
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r'))
    message.pop_back();
  std::fprintf(stderr, "kivelo: %s %s: %s (%lu)\n", what, ToUtf8(subject).c_str(),
               ToUtf8(message).c_str(), static_cast<unsigned long>(error));
}

}  // namespace kivelo::platform::win
