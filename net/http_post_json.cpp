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
    net_detail::ReportFailure("post to", url, easy.failure());
    return;
  }
  easy.SetCommonOptions(url, /*verbose=*/false);
  // No blank after the colon; the line also replaces libcurl's default form content type.
  if (!easy.AddHeader("Content-Type:application/json")) {
    net_detail::ReportFailure("post to", url, "no memory for the request's headers");
    return;
  }
  easy.Set(CURLOPT_WRITEFUNCTION, &Discard);
  easy.Set(CURLOPT_HEADERFUNCTION, &Discard);
  easy.Set(CURLOPT_FOLLOWLOCATION, 1L);
  easy.Set(CURLOPT_POST, 1L);
  easy.Set(CURLOPT_POSTFIELDS, body_.data());
  easy.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));

  const CURLcode code = easy.Perform();
  if (code != CURLE_OK) {
    net_detail::ReportFailure("post to", url, easy.ErrorText(code));
  } else if (easy.ResponseCode() >= 400) {
    net_detail::ReportFailure("post to", url, "HTTP status " + std::to_string(easy.ResponseCode()));
  }
}

}  // namespace kivelo
