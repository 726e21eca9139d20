// Signatures in minisign's formats: what one key signs verifies with it and with nothing else,
// any change to the file, the signature or its trusted comment fails, and malformed texts are
// refused as such. The keys are made here with libsodium-backed code of the module under test
// (a secret key file built from a seed), so the test needs no outside program.
#include "util/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "util/digest.h"

namespace kivelo {
namespace {

struct KeyPair {
  std::string secret_file;  // as `minisign -G -W` writes it
  std::string public_line;  // the base64 line of the .pub file
};

std::string Base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

// A key pair from a one-byte seed and an eight-byte key id, in minisign's file layouts.
KeyPair MakeKeys(unsigned char seed_byte, const std::string& id) {
  EXPECT_GE(sodium_init(), 0);
  unsigned char seed[crypto_sign_SEEDBYTES];
  std::fill(std::begin(seed), std::end(seed), seed_byte);
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, seed);
  std::string secret = std::string("Ed") + std::string(2, '\0') + "B2" + std::string(48, '\0') +
                       id + std::string(reinterpret_cast<char*>(sk), sizeof sk) +
                       std::string(32, '\0');
  std::string pub = "Ed" + id + std::string(reinterpret_cast<char*>(pk), sizeof pk);
  return {"untrusted comment: minisign secret key\n" + Base64(secret) + "\n", Base64(pub)};
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = MakeKeys(7, "ABCDEFGH");
    other_ = MakeKeys(9, "IJKLMNOP");
    auto secret = ParseMinisignSecretKey(keys_.secret_file, nullptr);
    ASSERT_TRUE(secret);
    secret_ = *secret;
    signature_ = SignMinisign(secret_, Bytes(data_), data_.size(), "timestamp:1767225600\tfile:m");
    ASSERT_FALSE(signature_.empty());
  }

  std::vector<MinisignPublicKey> Keys(std::initializer_list<const KeyPair*> pairs) {
    std::vector<MinisignPublicKey> keys;
    for (const KeyPair* p : pairs) keys.push_back(*ParseMinisignPublicKey(p->public_line));
    return keys;
  }

  SignatureCheck Check(const std::string& data, const std::string& signature,
                       const std::vector<MinisignPublicKey>& keys) {
    return VerifyMinisign(Bytes(data), data.size(), signature, keys).result;
  }

  KeyPair keys_, other_;
  MinisignSecretKey secret_;
  const std::string data_ = "[{\"appPath\":\"Main\"}]\n";
  std::string signature_;
};

TEST_F(MinisignTest, OnlyTheSigningKeyVerifiesTheUnchangedFile) {
  VerifiedSignature ok = VerifyMinisign(Bytes(data_), data_.size(), signature_,
                                        Keys({&other_, &keys_}));  // rotated: chosen by id
  EXPECT_EQ(ok.result, SignatureCheck::kOk);
  EXPECT_EQ(ok.trusted_comment, "timestamp:1767225600\tfile:m");
  EXPECT_EQ(Check(data_, signature_, Keys({&other_})), SignatureCheck::kUnknownKey);

  std::string changed = data_;
  changed[3] ^= 1;
  EXPECT_EQ(Check(changed, signature_, Keys({&keys_})), SignatureCheck::kBadSignature);
  EXPECT_EQ(Check(data_ + " ", signature_, Keys({&keys_})), SignatureCheck::kBadSignature);

  // The key's id names another key of the list: the other key's bytes cannot verify it.
  KeyPair impostor = MakeKeys(9, "ABCDEFGH");
  EXPECT_EQ(Check(data_, signature_, Keys({&impostor})), SignatureCheck::kBadSignature);

  // The trusted comment (the signing time) is signed too.
  std::string later = signature_;
  later.replace(later.find("1767225600"), 10, "1999999999");
  EXPECT_EQ(Check(data_, later, Keys({&keys_})), SignatureCheck::kBadSignature);
}

TEST_F(MinisignTest, MalformedSignatureFilesAreRefusedAsSuch) {
  auto line = [&](int n) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) at = signature_.find('\n', at) + 1;
    return signature_.substr(at, signature_.find('\n', at) - at);
  };
  const std::string untrusted = line(0), sig = line(1), trusted = line(2), global = line(3);
  std::string legacy_algorithm = sig;
  legacy_algorithm[1] = 'X';  // "RU" "RX": neither "ED" nor "Ed"
  const std::string cases[] = {
      "",
      "not a signature",
      untrusted + "\n" + sig + "\n" + trusted + "\n",  // no global signature
      sig + "\n" + trusted + "\n" + global + "\n",     // no comment line
      untrusted + "\n" + sig + "\n" + "comment: x\n" + global + "\n",
      untrusted + "\n" + sig.substr(4) + "\n" + trusted + "\n" + global + "\n",  // cut
      untrusted + "\n" + sig + "!\n" + trusted + "\n" + global + "\n",
      untrusted + "\n" + legacy_algorithm + "\n" + trusted + "\n" + global + "\n",
      signature_ + "more\n",
      signature_ + std::string(9000, '\n'),
  };
  for (const auto& text : cases) {
    EXPECT_EQ(Check(data_, text, Keys({&keys_})), SignatureCheck::kMalformed) << text;
  }
  // Windows line ends are the same text.
  std::string crlf;
  for (char c : signature_) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(Check(data_, crlf, Keys({&keys_})), SignatureCheck::kOk);
}

TEST(MinisignKeysTest, KeysAndTimesAreReadOnlyWhenWhole) {
  KeyPair keys = MakeKeys(3, "12345678");
  EXPECT_TRUE(ParseMinisignPublicKey(keys.public_line));
  EXPECT_TRUE(ParseMinisignPublicKey("untrusted comment: minisign public key 1\n" +
                                     keys.public_line + "\n"));
  for (const std::string& bad : {std::string(""), keys.public_line.substr(1),
                                 keys.public_line + "\nRWQ", std::string("RWQ!")}) {
    EXPECT_FALSE(ParseMinisignPublicKey(bad)) << bad;
  }

  std::string error;
  EXPECT_TRUE(ParseMinisignSecretKey(keys.secret_file, &error)) << error;
  // An encrypted key ("Sc") needs its password; a key whose halves do not belong together is
  // damaged.
  std::string encrypted = keys.secret_file;
  encrypted.replace(encrypted.find('\n') + 1, 4, "RWRT");
  EXPECT_FALSE(ParseMinisignSecretKey(encrypted, &error));
  std::string damaged = keys.secret_file;
  char& c = damaged[damaged.size() - 60];
  c = c == 'A' ? 'B' : 'A';
  EXPECT_FALSE(ParseMinisignSecretKey(damaged, &error));

  const std::pair<std::string, std::optional<int64_t>> times[] = {
      {"timestamp:1767225600\tfile:widgets_config.kive\thashed", 1767225600},
      {"file:x\ttimestamp:42", 42},
      {"timestamp:", std::nullopt},
      {"timestamp:12x", std::nullopt},
      {"timestamp:-5", std::nullopt},
      {"file:timestamp:5", std::nullopt},
      {"no time here", std::nullopt},
  };
  for (const auto& [comment, want] : times) EXPECT_EQ(TrustedTimestamp(comment), want) << comment;
}

TEST(DigestTest, Sha256MatchesTheKnownValues) {
  EXPECT_EQ(Sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc", 3),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(IsSha256Hex(u"BA7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_FALSE(IsSha256Hex(u"ba7816bf"));
  EXPECT_FALSE(IsSha256Hex(u"zz7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

}  // namespace
}  // namespace kivelo
