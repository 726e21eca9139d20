#include "engine/manifest_trust.h"

#include <charconv>
#include <string_view>

#include "deployment.h"
#include "util/reg_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

constexpr char16_t kTrustKey[] = u"SOFTWARE\\kivelo";
constexpr char16_t kNewestValue[] = u"NewestManifestTime";

}  // namespace

ManifestTrust DeploymentManifestTrust() {
  ManifestTrust trust;
  trust.require_signature = deployment::kRequireSignature;
  std::string_view keys = deployment::kSigningPublicKeys;
  while (!keys.empty()) {
    size_t end = keys.find(';');
    if (auto key = ParseMinisignPublicKey(keys.substr(0, end))) trust.keys.push_back(*key);
    if (end == std::string_view::npos) break;
    keys.remove_prefix(end + 1);
  }
  return trust;
}

ManifestVerdict CheckManifest(const ManifestTrust& trust, const ByteBuffer& manifest,
                              const std::optional<ByteBuffer>& signature, int64_t newest_accepted) {
  ManifestVerdict v;
  if (!signature) {
    v.result = trust.require_signature ? ManifestTrustResult::kNoSignature
                                       : ManifestTrustResult::kUnsigned;
    return v;
  }
  std::string_view text(reinterpret_cast<const char*>(signature->data()), signature->size());
  VerifiedSignature s = VerifyMinisign(manifest.data(), manifest.size(), text, trust.keys);
  switch (s.result) {
    case SignatureCheck::kOk:
      break;
    case SignatureCheck::kMalformed:
      v.result = ManifestTrustResult::kMalformed;
      return v;
    case SignatureCheck::kUnknownKey:
      v.result = ManifestTrustResult::kUnknownKey;
      return v;
    case SignatureCheck::kBadSignature:
      v.result = ManifestTrustResult::kBadSignature;
      return v;
  }
  std::optional<int64_t> at = TrustedTimestamp(s.trusted_comment);
  if (!at) {
    v.result = ManifestTrustResult::kNoSigningTime;
    return v;
  }
  v.signed_at = *at;
  v.result = *at < newest_accepted ? ManifestTrustResult::kReplayed : ManifestTrustResult::kSigned;
  return v;
}

const char* DescribeTrustResult(ManifestTrustResult result) {
  switch (result) {
    case ManifestTrustResult::kSigned:
      return "signed by a built-in key";
    case ManifestTrustResult::kUnsigned:
      return "not signed (allowed by this build)";
    case ManifestTrustResult::kNoSignature:
      return "no signature, and this build requires one";
    case ManifestTrustResult::kMalformed:
      return "the signature file is malformed";
    case ManifestTrustResult::kUnknownKey:
      return "signed with a key this build does not know";
    case ManifestTrustResult::kBadSignature:
      return "the signature does not match the manifest";
    case ManifestTrustResult::kNoSigningTime:
      return "the signature's trusted comment holds no signing time";
    case ManifestTrustResult::kReplayed:
      return "signed before the newest manifest this machine has accepted (a replay)";
    case ManifestTrustResult::kNoDigest:
      return "a package, archive or configuration file of the signed manifest has no sha256";
  }
  return "unknown";
}

int64_t NewestAcceptedManifestTime() {
  std::string text = WideToUtf8(ReadRegStringAt(RegRoot::kLocalMachine, kTrustKey, kNewestValue));
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() && value > 0 ? value : 0;
}

bool RememberAcceptedManifestTime(int64_t signed_at) {
  if (signed_at <= NewestAcceptedManifestTime()) return true;
  auto key = OpenRegKey(RegRoot::kLocalMachine, kTrustKey, true);
  return key && WriteRegString(*key, kNewestValue, Utf8ToWide(std::to_string(signed_at)));
}

}  // namespace kivelo
