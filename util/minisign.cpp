/*
 * Reads, checks and writes minisign text: each parser splits its input into lines, decodes the
 * base64 ones to an exact byte count and copies them over fixed layouts. Verification picks a key
 * by id, checks the signature over the data, then a second signature over the first one plus the
 * trusted comment, and hands the comment out only after both pass. Signing builds the same four
 * lines in the same byte order, so the two sides must change together. The entry points that call
 * libsodium first make sure it has started. Nothing is kept between calls except that start-up
 * result.
 */
#include "util/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kivelo {
namespace {

constexpr char kUntrusted[] = "untrusted comment:";
constexpr char kTrusted[] = "trusted comment: ";
constexpr size_t kMaxSignatureFileBytes = 8 * 1024;

// sodium_init gives 1 when the library was already started and a negative number on failure, hence
// >= 0. The static runs it once, even with several threads calling.
bool Ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line: "a\n"
// gives one line, "a\n\n" gives "a" and "".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Base64 of exactly `size` bytes, the whole text.
bool Decode(std::string_view text, uint8_t* out, size_t size) {
  // The spare bytes let a slightly too long text decode, so that the length comparison refuses it;
  // a much longer one fails for lack of room. With no end pointer given, libsodium also fails on
  // characters left over after the base64.
  size_t length = 0;
  std::vector<uint8_t> buffer(size + 3);
  if (sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != size) {
    return false;
  }
  std::memcpy(out, buffer.data(), size);
  return true;
}

std::string Encode(const uint8_t* data, size_t size) {
  // The length macro counts the terminating null, which the resize below cuts off: 74 bytes need
  // 101 characters here and leave 100.
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::array<uint8_t, crypto_generichash_BYTES_MAX> Blake2b512(const uint8_t* data, size_t size) {
  std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), data, size, nullptr, 0);
  return hash;
}

// The layout of a signature line: algorithm, key id, signature.
struct SignatureLine {
  uint8_t algorithm[2];
  uint8_t id[8];
  uint8_t signature[crypto_sign_BYTES];
};
// Decoded bytes are copied straight over the struct, so it must have no padding: 2 + 8 + 64.
static_assert(sizeof(SignatureLine) == 74);

// The layout of a secret key file's data (`minisign -G`).
struct SecretKeyData {
  uint8_t algorithm[2];           // "Ed"
  uint8_t kdf[2];                 // "\0\0": not encrypted; "Sc": scrypt
  uint8_t checksum_algorithm[2];  // "B2"
  uint8_t salt[32];
  uint8_t opslimit[8];
  uint8_t memlimit[8];
  uint8_t id[8];
  uint8_t key[crypto_sign_SECRETKEYBYTES];
  uint8_t checksum[crypto_generichash_BYTES];  // BLAKE2b-256 of algorithm, id and key
};
static_assert(sizeof(SecretKeyData) == 158);

}  // namespace

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text) {
  if (!Ready() || text.size() > kMaxSignatureFileBytes) return std::nullopt;
  std::vector<std::string_view> lines = Lines(text);
  // A .pub file: its comment line, then the key; or the key's line alone.
  size_t at = !lines.empty() && lines[0].starts_with(kUntrusted) ? 1 : 0;
  // Reached with an empty text, or with a comment line that no key follows.
  if (at >= lines.size()) return std::nullopt;
  for (size_t i = at + 1; i < lines.size(); ++i) {
    if (!lines[i].empty()) return std::nullopt;
  }
  uint8_t data[2 + 8 + crypto_sign_PUBLICKEYBYTES];
  // 42 bytes are expected: the algorithm at 0, the id at 2 and the key at 10.
  if (!Decode(lines[at], data, sizeof data) || data[0] != 'E' || data[1] != 'd') {
    return std::nullopt;
  }
  MinisignPublicKey key;
  std::memcpy(key.id.data(), data + 2, 8);
  std::memcpy(key.key.data(), data + 10, key.key.size());
  return key;
}

VerifiedSignature VerifyMinisign(const uint8_t* data, size_t size, std::string_view signature_file,
                                 const std::vector<MinisignPublicKey>& keys) {
  // The result starts as kMalformed, so each early return before the key lookup reports that.
  VerifiedSignature out;
  if (!Ready() || signature_file.size() > kMaxSignatureFileBytes) return out;
  std::vector<std::string_view> lines = Lines(signature_file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return out;
  }
  for (size_t i = 4; i < lines.size(); ++i) {
    if (!lines[i].empty()) return out;
  }
  SignatureLine line;
  uint8_t global[crypto_sign_BYTES];
  if (!Decode(lines[1], reinterpret_cast<uint8_t*>(&line), sizeof line) ||
      !Decode(lines[3], global, sizeof global)) {
    return out;
  }
  const bool prehashed = line.algorithm[0] == 'E' && line.algorithm[1] == 'D';
  const bool legacy = line.algorithm[0] == 'E' && line.algorithm[1] == 'd';
  if (!prehashed && !legacy) return out;

  // Only the first key with a matching id is tried; a second one under the same id is never
  // reached.
  auto key = std::find_if(keys.begin(), keys.end(), [&](const MinisignPublicKey& k) {
    return std::equal(k.id.begin(), k.id.end(), line.id);
  });
  if (key == keys.end()) {
    out.result = SignatureCheck::kUnknownKey;
    return out;
  }
  // Set before the checks, so that a failure of either signature returns it with an empty comment.
  out.result = SignatureCheck::kBadSignature;
  bool file_ok;
  if (prehashed) {
    auto hash = Blake2b512(data, size);
    file_ok =
        crypto_sign_verify_detached(line.signature, hash.data(), hash.size(), key->key.data()) == 0;
  } else {
    file_ok = crypto_sign_verify_detached(line.signature, data, size, key->key.data()) == 0;
  }
  if (!file_ok) return out;
  std::string_view comment = lines[2].substr(std::strlen(kTrusted));
  // The global signature covers the 64 raw signature bytes followed by the comment without its
  // prefix. The algorithm and key id are not part of it.
  std::string signed_part(reinterpret_cast<const char*>(line.signature), sizeof line.signature);
  signed_part.append(comment);
  if (crypto_sign_verify_detached(global, reinterpret_cast<const uint8_t*>(signed_part.data()),
                                  signed_part.size(), key->key.data()) != 0) {
    return out;
  }
  out.result = SignatureCheck::kOk;
  out.trusted_comment = std::string(comment);
  return out;
}

// Checks no signature itself: the time is only as good as the comment passed in. The first
// timestamp field decides, and a bad one ends the search. In "file:a\ttimestamp:5" the tab at 6
// moves `at` to 7, and the result is 5.
std::optional<int64_t> TrustedTimestamp(std::string_view comment) {
  constexpr std::string_view kField = "timestamp:";
  // A field of the comment: at its start or after a tab, as minisign writes it.
  for (size_t at = 0; at < comment.size();) {
    size_t end = comment.find('\t', at);
    std::string_view field = comment.substr(at, end == std::string_view::npos ? end : end - at);
    if (field.starts_with(kField)) {
      std::string_view digits = field.substr(kField.size());
      int64_t value = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // Refuses overflow, trailing characters as in "12x", an empty number and negative times.
      if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty() ||
          value < 0) {
        return std::nullopt;
      }
      return value;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

// The timestamp comes first, so a tab inside `file_name` cannot put another one ahead of it.
// "hashed" matches the prehashed form SignMinisign makes.
std::string SigningComment(int64_t signed_at, std::string_view file_name) {
  return "timestamp:" + std::to_string(signed_at) + "\tfile:" + std::string(file_name) + "\thashed";
}

// `error` may be null and is left untouched on success.
std::optional<MinisignSecretKey> ParseMinisignSecretKey(std::string_view text, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!Ready()) return fail("libsodium could not start");
  std::vector<std::string_view> lines = Lines(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return fail("not a secret key file");
  SecretKeyData data;
  if (!Decode(lines[1], reinterpret_cast<uint8_t*>(&data), sizeof data) ||
      std::memcmp(data.algorithm, "Ed", 2) != 0 || std::memcmp(data.checksum_algorithm, "B2", 2)) {
    return fail("not a secret key file");
  }
  if (data.kdf[0] != 0 || data.kdf[1] != 0) {
    return fail("the secret key is encrypted (make it with minisign -G -W)");
  }
  // minisign leaves the checksum of a key it did not encrypt zero; a non-zero one must match.
  uint8_t zero[crypto_generichash_BYTES] = {};
  if (sodium_memcmp(data.checksum, zero, sizeof zero) != 0) {
    uint8_t checksum[crypto_generichash_BYTES];
    // The checksum input is 2 + 8 + 64 bytes in this order. It holds a copy of the secret key, so
    // it is wiped once hashed.
    std::string summed(reinterpret_cast<const char*>(data.algorithm), 2);
    summed.append(reinterpret_cast<const char*>(data.id), sizeof data.id);
    summed.append(reinterpret_cast<const char*>(data.key), sizeof data.key);
    crypto_generichash(checksum, sizeof checksum, reinterpret_cast<const uint8_t*>(summed.data()),
                       summed.size(), nullptr, 0);
    sodium_memzero(summed.data(), summed.size());
    if (sodium_memcmp(checksum, data.checksum, sizeof checksum) != 0) {
      return fail("the secret key's checksum does not match");
    }
  }
  // Either way the key must be whole: its public half is the one its seed makes.
  uint8_t public_key[crypto_sign_PUBLICKEYBYTES];
  uint8_t remade[crypto_sign_SECRETKEYBYTES];
  // libsodium's 64-byte secret key is the 32-byte seed followed by the public key. Only the seed
  // is read here, so a stored public half that does not belong to it shows up in the comparison.
  crypto_sign_seed_keypair(public_key, remade, data.key);
  const bool whole = sodium_memcmp(remade, data.key, sizeof remade) == 0;
  sodium_memzero(remade, sizeof remade);
  if (!whole) return fail("the secret key is damaged");
  MinisignSecretKey key;
  std::memcpy(key.id.data(), data.id, key.id.size());
  std::memcpy(key.key.data(), data.key, key.key.size());
  // Wiped only after the id and key have been copied out.
  sodium_memzero(&data, sizeof data);
  return key;
}

// Gives an empty string when it cannot sign. A line break in the comment would shift the lines
// VerifyMinisign reads by position.
std::string SignMinisign(const MinisignSecretKey& secret, const uint8_t* data, size_t size,
                         std::string_view trusted_comment) {
  // The comment is one line of the file.
  if (!Ready() || trusted_comment.find_first_of("\r\n") != std::string_view::npos) return {};
  SignatureLine line;
  line.algorithm[0] = 'E';
  line.algorithm[1] = 'D';
  std::memcpy(line.id, secret.id.data(), sizeof line.id);
  auto hash = Blake2b512(data, size);
  // Signs the 64-byte hash, not the data, as the "ED" mark tells the verifier.
  crypto_sign_detached(line.signature, nullptr, hash.data(), hash.size(), secret.key.data());
  std::string signed_part(reinterpret_cast<const char*>(line.signature), sizeof line.signature);
  signed_part.append(trusted_comment);
  uint8_t global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const uint8_t*>(signed_part.data()),
                       signed_part.size(), secret.key.data());
  // The first line must begin with kUntrusted, or VerifyMinisign refuses the file.
  return "untrusted comment: signature from kivelo secret key\n" +
         Encode(reinterpret_cast<const uint8_t*>(&line), sizeof line) + "\n" + kTrusted +
         std::string(trusted_comment) + "\n" + Encode(global, sizeof global) + "\n";
}

}  // namespace kivelo
