// Internal to net/: one libcurl easy handle with the options every transfer shares, and the
// failure line each transfer writes to stderr.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "net/curl_library.h"
#include "platform/thread_checker.h"

namespace kivelo::net_detail {

// Owns one easy handle for the length of one transfer. Bound to the thread that made it.
class CurlEasy {
 public:
  CurlEasy();
  ~CurlEasy();
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  // False when libcurl could not be loaded or could not make a handle; `failure()` says why.
  explicit operator bool() const { return handle_ != nullptr; }
  const std::string& failure() const { return failure_; }

  // One option, passed on as libcurl reads it: a long, a curl_off_t or a pointer (an int or
  // a size_t would be read wrongly).
  template <typename T>
  void Set(CURLoption option, T value) {
    static_assert(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> || std::is_pointer_v<T>);
    owner_.Check();
    curl_->easy_setopt(handle_, option, value);
  }
  // Adds one request header line ("Name:value"); false when no memory was left for it.
  bool AddHeader(const char* line);
  CURLcode Perform();
  // An `info` of the transfer into *out (long*, curl_off_t* as the item says).
  template <typename T>
  CURLcode Info(CURLINFO info, T* out) const {
    return curl_->easy_getinfo(handle_, info, out);
  }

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
  const CurlLibrary* curl_ = nullptr;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string failure_;
  char error_[CURL_ERROR_SIZE] = {};
};

// One diagnostic line on stderr: "kivelo net: <what> <url>: <reason>".
void ReportFailure(std::string_view what, std::string_view url_utf8, std::string_view reason);

}  // namespace kivelo::net_detail
