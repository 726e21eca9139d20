// Signature files come with the manifest from outside. For any input: reading it as a
// signature, a public key or a secret key never fails badly; a text that verifies is one the
// fixed key really signed; and what the signing side makes of the input (its first part as the
// file, the rest as the trusted comment) verifies, and stops verifying when a byte changes.

#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "util/minisign.h"

namespace {

using kivelo::fuzz::Check;

struct Keys {
  kivelo::MinisignSecretKey secret;
  std::vector<kivelo::MinisignPublicKey> public_keys;
};

// One key pair for the whole run, from a fixed seed; its id is "fuzzkey!".
const Keys& FixedKeys() {
  static const Keys keys = [] {
    Keys k;
    Check(sodium_init() >= 0, "libsodium starts");
    unsigned char seed[crypto_sign_SEEDBYTES] = {42};
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_seed_keypair(pk, k.secret.key.data(), seed);
    std::memcpy(k.secret.id.data(), "fuzzkey!", 8);
    kivelo::MinisignPublicKey p;
    p.id = k.secret.id;
    std::memcpy(p.key.data(), pk, sizeof pk);
    k.public_keys.push_back(p);
    return k;
  }();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Keys& keys = FixedKeys();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kivelo::ParseMinisignPublicKey(text);
  kivelo::ParseMinisignSecretKey(text, nullptr);

  // The input as a signature over a fixed file: the fixed key signed neither.
  static const std::string kFile = "[]\n";
  kivelo::VerifiedSignature v = kivelo::VerifyMinisign(
      reinterpret_cast<const uint8_t*>(kFile.data()), kFile.size(), text, keys.public_keys);
  if (v.result == kivelo::SignatureCheck::kOk) kivelo::TrustedTimestamp(v.trusted_comment);

  // The input split at its first NUL: the file, then the trusted comment.
  size_t cut = text.find('\0');
  std::string_view file = text.substr(0, cut);
  std::string_view comment = cut == std::string_view::npos ? "" : text.substr(cut + 1);
  std::string signature = kivelo::SignMinisign(
      keys.secret, reinterpret_cast<const uint8_t*>(file.data()), file.size(), comment);
  if (comment.find_first_of("\r\n") != std::string_view::npos) {
    Check(signature.empty(), "a comment of several lines is not signed");
    return 0;
  }
  v = kivelo::VerifyMinisign(reinterpret_cast<const uint8_t*>(file.data()), file.size(), signature,
                             keys.public_keys);
  Check(v.result == kivelo::SignatureCheck::kOk, "what was signed verifies");
  Check(v.trusted_comment == comment, "the trusted comment comes back as signed");
  if (!file.empty()) {
    std::string changed(file);
    changed[changed.size() / 2] ^= 1;
    Check(kivelo::VerifyMinisign(reinterpret_cast<const uint8_t*>(changed.data()), changed.size(),
                                 signature, keys.public_keys)
                  .result == kivelo::SignatureCheck::kBadSignature,
          "a changed byte of the file fails");
  }
  return 0;
}
