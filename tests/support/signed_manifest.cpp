/*
 * Signs a file from its bytes on disk, putting its bare name and signing time into the signature's
 * comment. An edit changes the parsed JSON in memory, overwrites the file, then takes the same
 * signing path. The signature therefore covers the rewritten bytes.
 */
#include "tests/support/signed_manifest.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>

#include "util/digest.h"
#include "util/minisign.h"

namespace kivelo::test {
namespace {

std::optional<std::string> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

bool SignManifest(const std::string& path, int64_t signed_at, const std::string& secret_key) {
  std::optional<std::string> data = Read(path);
  std::optional<std::string> key_text = Read(secret_key);
  // Stands when the key file cannot be opened, since the parser that would replace it is then
  // skipped.
  std::string error = "cannot be read";
  std::optional<MinisignSecretKey> key;
  if (key_text) key = ParseMinisignSecretKey(*key_text, &error);
  if (!data || !key) {
    std::fprintf(stderr, "SignManifest: %s: %s\n", data ? secret_key.c_str() : path.c_str(),
                 data ? error.c_str() : "cannot be read");
    return false;
  }
  if (signed_at == 0) signed_at = int64_t(std::time(nullptr));
  // Without a slash, rfind gives npos and adding 1 wraps to 0, keeping the whole path;
  // "repo/a.json" gives "a.json".
  const std::string name = path.substr(path.rfind('/') + 1);
  std::string signature = SignMinisign(*key, reinterpret_cast<const uint8_t*>(data->data()),
                                       data->size(), SigningComment(signed_at, name));
  std::ofstream out(path + ".sig", std::ios::binary | std::ios::trunc);
  out << signature;
  return bool(out);
}

bool EditSignedManifest(const std::string& path, const std::function<void(Json::Value&)>& edit) {
  Json::Value manifest;
  std::optional<std::string> text = Read(path);
  if (!text || !Json::Reader().parse(*text, manifest)) {
    std::fprintf(stderr, "EditSignedManifest: %s is not JSON\n", path.c_str());
    return false;
  }
  edit(manifest);
  // The temporary stream closes at the end of this statement, so SignManifest reads back the
  // flushed file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << Json::FastWriter().write(manifest);
  return SignManifest(path);
}

std::string Sha256Of(const std::string& bytes) { return Sha256Hex(bytes.data(), bytes.size()); }

}  // namespace kivelo::test
