// Detached Ed25519 signatures in minisign's file formats, over libsodium: a publisher can sign
// and check with Debian's `minisign` as well as with the repository builder, and the installer
// accepts either's signature made with a key it knows.
//
//   public key:  "untrusted comment: ..." line, then base64 of "Ed" | key id (8) | key (32)
//   signature:   "untrusted comment: ..." line, base64 of "ED" | key id | signature (64),
//                "trusted comment: <text>" line, base64 of the global signature (64)
//
// "ED" signs the BLAKE2b-512 hash of the file (minisign's default), "Ed" the file itself (its
// legacy form); both are accepted. The global signature covers the signature and the trusted
// comment, so the trusted comment (where the signing time is written) is as authentic as the
// file. Thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo {

using MinisignKeyId = std::array<uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId id{};
  std::array<uint8_t, 32> key{};
};

// A public key from its base64 line ("RWQ...") or from a whole .pub file; nullopt when it is
// not one.
std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text);

// Stable numbers.
enum class SignatureCheck : int {
  kOk = 0,
  kMalformed = 1,     // not a signature file (lines, base64, lengths, algorithm)
  kUnknownKey = 2,    // made with a key that is not among those given
  kBadSignature = 3,  // the file's bytes or the trusted comment do not match the signature
};

struct VerifiedSignature {
  SignatureCheck result = SignatureCheck::kMalformed;
  std::string trusted_comment;  // only with kOk
};

// Checks `signature_file` (the text of a .minisig/.sig file) over `data` against the key of
// `keys` whose id the signature names. Signature files are a few hundred bytes: a longer text
// is refused as malformed.
VerifiedSignature VerifyMinisign(const uint8_t* data, size_t size, std::string_view signature_file,
                                 const std::vector<MinisignPublicKey>& keys);

// The signing time minisign writes into the trusted comment ("timestamp:1767225600\tfile:..."),
// in seconds since 1970; nullopt when the comment holds none.
std::optional<int64_t> TrustedTimestamp(std::string_view trusted_comment);
// The trusted comment minisign writes for `file_name` signed at `signed_at`, which
// TrustedTimestamp reads back.
std::string SigningComment(int64_t signed_at, std::string_view file_name);

// The signing side (the repository builder): a secret key file as `minisign -G -W` writes it
// (not encrypted; an encrypted key needs its password and is refused).
struct MinisignSecretKey {
  MinisignKeyId id{};
  std::array<uint8_t, 64> key{};
};
std::optional<MinisignSecretKey> ParseMinisignSecretKey(std::string_view text, std::string* error);

// The signature file of `data` (prehashed, as minisign signs by default).
std::string SignMinisign(const MinisignSecretKey& secret, const uint8_t* data, size_t size,
                         std::string_view trusted_comment);

}  // namespace kivelo
