// The manifest of a test's repository signed again after the test changed it: with the build's
// development key (the one the repository builder signs with, and the installer trusts) unless
// another is given, stating `signed_at` (default now) as its signing time.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kivelo::test {

// Writes `path`.sig for the host file `path`. False, with the reason on stderr, when it cannot.
bool SignManifest(const std::string& path, int64_t signed_at = 0,
                  const std::string& secret_key = KIVELO_DEV_SECRET_KEY);

// Rewrites the manifest at the host file `path` through `edit` and signs it again. False, with
// the reason on stderr, when it does not parse or cannot be signed.
bool EditSignedManifest(const std::string& path, const std::function<void(Json::Value&)>& edit);

// The SHA-256 of `bytes` as the manifest writes it.
std::string Sha256Of(const std::string& bytes);

}  // namespace kivelo::test
