/*
 * Client side of the dev server: builds its URLs and drives its /_control/ endpoints. SetFault,
 * Reset and Requests all go through LoopbackRequest, which folds every failure into an empty
 * optional, so callers cannot tell a refused connection from a status other than 200.
 */
#include "tests/support/dev_server.h"

#include <curl/curl.h>
#include <json/json.h>

#include <cctype>
#include <memory>

#include "util/text_util.h"

namespace kivelo::test {
namespace {

// libcurl aborts the transfer when the returned count differs from the bytes it passed in.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

std::optional<std::string> LoopbackRequest(int port, bool post, const std::string& target) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::nullopt;
  std::string url = "http://127.0.0.1:" + std::to_string(port) + target;
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // An empty body is enough to make this a POST; libcurl keeps the pointer without copying, which
  // a literal allows.
  if (post) curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, "");
  // Bypasses any proxy set in the environment, which could not reach this loopback port.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  long status = 0;
  if (curl_easy_perform(curl.get()) != CURLE_OK ||
      curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
    return std::nullopt;
  return body;
}

std::string QueryEscape(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char is invalid for isalnum and would index outside kHex.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      // High half first: '/' is 0x2F and becomes %2F.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string DevServer::Url(std::string_view path_and_query) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path_and_query);
}

std::u16string DevServer::WideUrl(std::string_view path_and_query) const {
  return Utf8ToWide(Url(path_and_query));
}

// The path is escaped but `faults` is appended as it stands, since its & and = separate
// parameters: "/pkg.7z", "drop=1000", 1 gives path=%2Fpkg.7z&drop=1000&times=1.
bool DevServer::SetFault(std::string_view path, std::string_view faults, int times) {
  std::string target = "/_control/fault?path=" + QueryEscape(path);
  if (!faults.empty()) target += "&" + std::string(faults);
  if (times > 0) target += "&times=" + std::to_string(times);
  return LoopbackRequest(port_, true, target).has_value();
}

bool DevServer::Reset() { return LoopbackRequest(port_, true, "/_control/reset").has_value(); }

std::vector<ServedRequest> DevServer::Requests() {
  std::vector<ServedRequest> requests;
  std::optional<std::string> answer = LoopbackRequest(port_, false, "/_control/requests");
  // A failed request looks the same as an empty log.
  if (!answer) return requests;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  size_t start = 0;
  const std::string& text = *answer;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline.
    if (end == std::string::npos) end = text.size();
    Json::Value line;
    // Lines that do not parse are skipped.
    if (reader->parse(text.data() + start, text.data() + end, &line, nullptr)) {
      requests.push_back({line["method"].asString(), line["path"].asString(),
                          line["range"].asString(), line["status"].asInt(),
                          line["in_flight"].asInt()});
    }
    start = end + 1;
  }
  return requests;
}

}  // namespace kivelo::test
