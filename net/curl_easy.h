// Internal to net/: one libcurl easy handle with the options every transfer shares, and the
// failure line each transfer writes to stderr.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "platform/thread_checker.h"

namespace kivelo::net_detail {

// Owns one easy handle for the length of one transfer. Bound to the thread that made it.
class CurlEasy {
 public:
  CurlEasy();
  ~CurlEasy();
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  // False when libcurl could not make a handle.
  explicit operator bool() const { return handle_ != nullptr; }
  CURL* get() const { return handle_; }

  // Sets the URL and what every transfer shares: HTTP and HTTPS only (redirects included), a
  // redirect limit, the connect time-out and the low-speed limit of the current settings, and
  // the error buffer. `verbose` is the caller's choice (the POST does not trace).
  void SetCommonOptions(const std::string& url_utf8, bool verbose);

  // The options of a GET whose headers and body go to `self`'s steps: HTTP version 2 asked
  // for (libcurl speaks HTTP/1.1 where the server does not agree), redirects followed.
  void SetDownloadOptions(curl_write_callback body_step, curl_write_callback header_step,
                          void* self);

  // libcurl's detailed message for the last failure, or its generic text for `code`.
  std::string ErrorText(CURLcode code) const;

  // The status of the last response received, 0 when none arrived.
  long ResponseCode() const;

 private:
  platform::ThreadChecker owner_{"CurlEasy"};
  CURL* handle_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
};

// One diagnostic line on stderr: "kivelo net: <what> <url>: <reason>".
void ReportFailure(std::string_view what, std::string_view url_utf8, std::string_view reason);

}  // namespace kivelo::net_detail
