#include "net/http_download_to_buffer.h"

#include <algorithm>
#include <new>

#include "net/curl_easy.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

// The announced length is reserved in advance so the buffer grows at most once, but only up to
// this much: a lying Content-Length must not make us allocate whatever it claims.
constexpr int64_t kMaxReserve = 16 * 1024 * 1024;

bool IsErrorStatus(long status) { return status >= 400; }

}  // namespace

HttpDownloadToBuffer::HttpDownloadToBuffer(std::u16string url, ByteBuffer* output,
                                           int64_t max_bytes)
    : url_(std::move(url)), output_(output), size_limit_(max_bytes) {}

HttpDownloadToBuffer::~HttpDownloadToBuffer() = default;

bool HttpDownloadToBuffer::Perform() {
  owner_.Check();
  const std::string url = WideToUtf8(url_);
  net_detail::CurlEasy easy;
  if (!easy) {
    net_detail::ReportFailure("download to buffer", url, easy.failure());
    return false;
  }
  easy.SetCommonOptions(url, /*verbose=*/true);
  easy.SetDownloadOptions(&HttpDownloadToBuffer::OnBody, &HttpDownloadToBuffer::OnHeader, this);

  const CURLcode code = easy.Perform();
  if (over_limit_) {
    net_detail::ReportFailure(
        "download to buffer", url,
        "the response is larger than the " + std::to_string(size_limit_) + " bytes allowed");
    return false;
  }
  if (code != CURLE_OK) {
    net_detail::ReportFailure("download to buffer", url, easy.ErrorText(code));
    return false;
  }
  // Judged on the final response: a redirect that ends in an error page is a failure.
  const long status = easy.ResponseCode();
  if (IsErrorStatus(status)) {
    net_detail::ReportFailure("download to buffer", url, "HTTP status " + std::to_string(status));
    return false;
  }
  return true;
}

bool HttpDownloadToBuffer::OverLimit(int64_t bytes) {
  if (bytes > size_limit_ && !IsErrorStatus(response_.status())) {
    over_limit_ = true;
  }
  return over_limit_;
}

size_t HttpDownloadToBuffer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* me = static_cast<HttpDownloadToBuffer*>(self);
  const size_t length = size * count;
  net_detail::ResponseHeaders& response = me->response_;
  const int64_t before = response.content_length();
  response.OnHeaderLine(std::string_view(data, length));
  const int64_t announced = response.content_length();
  if (me->OverLimit(announced)) return 0;  // libcurl ends the transfer
  if (announced != before && announced > 0 && !IsErrorStatus(response.status())) {
    const auto wanted = static_cast<size_t>(std::min<int64_t>(announced, kMaxReserve));
    try {
      if (me->output_->capacity() < wanted) me->output_->reserve(wanted);
    } catch (const std::bad_alloc&) {
      // Only an optimisation: the body step grows the buffer as the bytes arrive.
    }
  }
  return length;
}

size_t HttpDownloadToBuffer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* me = static_cast<HttpDownloadToBuffer*>(self);
  const size_t length = size * count;
  // An error page is accepted and thrown away so it never reaches the output.
  if (IsErrorStatus(me->response_.status())) return length;
  if (me->OverLimit(int64_t(me->output_->size() + length))) return 0;
  try {
    me->output_->insert(me->output_->end(), reinterpret_cast<const uint8_t*>(data),
                        reinterpret_cast<const uint8_t*>(data) + length);
  } catch (const std::bad_alloc&) {
    return 0;  // libcurl ends the transfer with a write error; no exception crosses C code
  }
  return length;
}

}  // namespace kivelo
