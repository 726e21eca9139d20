// SHA-256 digests (libsodium), as lower-case hexadecimal text: what the manifest's "sha256"
// fields hold. Thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/held_file.h"

namespace kivelo {

std::string Sha256Hex(const void* data, size_t size);
// Of a held file's whole content, read through its handle; empty when a read fails.
std::string Sha256HexOf(const platform::HeldFile& file);
// Whether `text` is a digest as Sha256Hex writes it, case aside (64 hexadecimal digits).
bool IsSha256Hex(std::u16string_view text);

}  // namespace kivelo
