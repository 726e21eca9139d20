#include "net/http_get_file_length.h"

#include "net/curl_easy.h"
#include "util/text_util.h"

namespace kivelo {

HttpGetFileLength::HttpGetFileLength(std::u16string url) : url_(std::move(url)) {}

HttpGetFileLength::~HttpGetFileLength() = default;

int64_t HttpGetFileLength::Perform() {
  const std::string url = WideToUtf8(url_);
  net_detail::CurlEasy easy;
  if (!easy) {
    net_detail::ReportFailure("length of", url, easy.failure());
    return 0;
  }
  easy.SetCommonOptions(url, /*verbose=*/true);
  easy.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
  easy.Set(CURLOPT_FOLLOWLOCATION, 1L);
  easy.Set(CURLOPT_NOBODY, 1L);

  const CURLcode code = easy.Perform();
  if (code != CURLE_OK) {
    // A failed chain may have stopped at a redirect, whose length says nothing.
    net_detail::ReportFailure("length of", url, easy.ErrorText(code));
    return -1;
  }
  const long status = easy.ResponseCode();
  if (status >= 400) {
    net_detail::ReportFailure("length of", url, "HTTP status " + std::to_string(status));
    return -1;
  }
  curl_off_t length = -1;
  if (easy.Info(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    return -1;
  }
  return static_cast<int64_t>(length);
}

int64_t QueryRemoteFileLength(std::u16string_view url) {
  HttpGetFileLength query{std::u16string(url)};
  return query.Perform();
}

}  // namespace kivelo
