#include "net/curl_easy.h"

#include <cstdio>

#include "net/transfer_settings.h"

namespace kivelo::net_detail {
namespace {

// Redirect chains longer than this are loops in practice (libcurl's own later default).
constexpr long kMaxRedirects = 30;

void InitializeLibcurlOnce() {
  // Explicit, so that the global set-up never races between the first transfers of two threads.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

}  // namespace

CurlEasy::CurlEasy() {
  InitializeLibcurlOnce();
  handle_ = curl_easy_init();
}

CurlEasy::~CurlEasy() {
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
}

void CurlEasy::SetCommonOptions(const std::string& url_utf8, bool verbose) {
  owner_.Check();
  const TransferSettings settings = GetTransferSettings();
  curl_easy_setopt(handle_, CURLOPT_URL, url_utf8.c_str());
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
  // Only web transfers: a URL or a redirect must never reach files or other protocols.
  curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_seconds);
  curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, settings.low_speed_limit_bytes);
  curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, settings.low_speed_time_seconds);
  curl_easy_setopt(handle_, CURLOPT_VERBOSE, (verbose && settings.verbose) ? 1L : 0L);
}

void CurlEasy::SetDownloadOptions(curl_write_callback body_step, curl_write_callback header_step,
                                  void* self) {
  owner_.Check();
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, body_step);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, self);
  curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, header_step);
  curl_easy_setopt(handle_, CURLOPT_HEADERDATA, self);
  curl_easy_setopt(handle_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
  curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
}

std::string CurlEasy::ErrorText(CURLcode code) const {
  std::string text = "curl error " + std::to_string(static_cast<int>(code)) + " (" +
                     curl_easy_strerror(code) + ")";
  if (error_[0] != '\0') {
    std::string detail(error_);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    text += ": " + detail;
  }
  return text;
}

long CurlEasy::ResponseCode() const {
  long code = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

void ReportFailure(std::string_view what, std::string_view url_utf8, std::string_view reason) {
  std::fprintf(stderr, "kivelo net: %.*s %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(url_utf8.size()), url_utf8.data(), static_cast<int>(reason.size()),
               reason.data());
}

}  // namespace kivelo::net_detail
