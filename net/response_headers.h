// Internal to net/: what a transfer needs from the headers of the response being received.
// libcurl hands over the headers of every response of a transfer (redirects and interim 1xx
// answers included), each starting with its status line; a status line starts a new response,
// so the values always describe the latest one, and after the transfer the final one.
#pragma once

#include <cstdint>
#include <string_view>

namespace kivelo::net_detail {

class ResponseHeaders {
 public:
  // One header line as libcurl delivers it, line end included. True when it was a status line.
  bool OnHeaderLine(std::string_view line);

  bool status_read() const { return status_ != 0; }
  long status() const { return status_; }
  // Content-Length of the response, -1 when it announced none.
  int64_t content_length() const { return content_length_; }
  // From "Content-Range: bytes FIRST-LAST/TOTAL" or "bytes */TOTAL"; -1 when absent or "*".
  int64_t range_first() const { return range_first_; }
  int64_t range_total() const { return range_total_; }

 private:
  long status_ = 0;
  int64_t content_length_ = -1;
  int64_t range_first_ = -1;
  int64_t range_total_ = -1;
};

}  // namespace kivelo::net_detail
