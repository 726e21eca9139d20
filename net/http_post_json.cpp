#include "net/http_post_json.h"

#include "net/curl_easy.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

// A write function is needed even though the answer is not wanted: without one libcurl
// prints the body on standard output.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

HttpPostJson::HttpPostJson(std::u16string url, std::string body)
    : url_(std::move(url)), body_(std::move(body)) {}

HttpPostJson::~HttpPostJson() = default;

void HttpPostJson::Perform() {
  const std::string url = WideToUtf8(url_);
  net_detail::CurlEasy easy;
  if (!easy) {
    net_detail::ReportFailure("post to", url, "no libcurl handle");
    return;
  }
  // No blank after the colon; the line also replaces libcurl's default form content type.
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type:application/json");
  easy.SetCommonOptions(url, /*verbose=*/false);
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Discard);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body_.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));

  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    net_detail::ReportFailure("post to", url, easy.ErrorText(code));
  } else if (easy.ResponseCode() >= 400) {
    net_detail::ReportFailure("post to", url, "HTTP status " + std::to_string(easy.ResponseCode()));
  }
  curl_slist_free_all(headers);
}

}  // namespace kivelo
