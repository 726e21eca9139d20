// A fuzz input read as a Windows text, for the targets that take texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf.h"

namespace kivelo::fuzz {

// UTF-16LE units after a leading 0 byte (so lone surrogates are tried too), else UTF-8.
inline std::u16string TextFromInput(const uint8_t* data, size_t size) {
  if (size == 0 || data[0] != 0) {
    return platform::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  std::u16string text;
  for (size_t i = 1; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  return text;
}

}  // namespace kivelo::fuzz
