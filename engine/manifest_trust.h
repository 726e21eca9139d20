// Whether a manifest may be used: its detached minisign signature (the manifest's URL followed by
// ".sig", or the file beside it in the embedded package) checked against the keys built into the
// program, and the signing time against the newest this machine has accepted, so that an older
// signed manifest cannot be replayed. A manifest without a signature is used only where the
// deployment allows it; a signature that is there but fails is never accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/byte_buffer.h"
#include "util/minisign.h"

namespace kivelo {

struct ManifestTrust {
  std::vector<MinisignPublicKey> keys;
  bool require_signature = true;
};

// The deployment's keys and setting (deployment.h).
ManifestTrust DeploymentManifestTrust();

// Stable numbers; add new values only at the end.
enum class ManifestTrustResult : int {
  kSigned = 0,         // signed by a built-in key, not older than the newest accepted
  kUnsigned = 1,       // no signature, and none is required: used as it is
  kNoSignature = 2,    // no signature, and one is required
  kMalformed = 3,      // the signature file is not one
  kUnknownKey = 4,     // signed with a key that is not built in
  kBadSignature = 5,   // the manifest's bytes (or the trusted comment) do not match
  kNoSigningTime = 6,  // the trusted comment holds no signing time
  kReplayed = 7,       // signed before the newest manifest this machine has accepted
  kNoDigest = 8,       // signed as required, but a package has no SHA-256 (BuildModuleList says)
};

struct ManifestVerdict {
  ManifestTrustResult result = ManifestTrustResult::kNoSignature;
  int64_t signed_at = 0;  // kSigned: the signing time (seconds since 1970)
  bool usable() const {
    return result == ManifestTrustResult::kSigned || result == ManifestTrustResult::kUnsigned;
  }
};

// `signature`: the signature file's bytes, nullopt when there is none (not found, or not
// fetched). `newest_accepted`: NewestAcceptedManifestTime().
ManifestVerdict CheckManifest(const ManifestTrust& trust, const ByteBuffer& manifest,
                              const std::optional<ByteBuffer>& signature, int64_t newest_accepted);

// For diagnostics: what a result means, in a few English words.
const char* DescribeTrustResult(ManifestTrustResult result);

// The signing time of the newest signed manifest accepted on this machine (0 when none), kept
// in the machine's registry, which only administrators can change; and raising it (it never
// goes down).
int64_t NewestAcceptedManifestTime();
bool RememberAcceptedManifestTime(int64_t signed_at);

}  // namespace kivelo
