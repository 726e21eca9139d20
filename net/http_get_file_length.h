// Asks a server for the length of a resource without fetching it (package sizes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kivelo {

// A HEAD request that follows redirects. Constructed, run once by Perform on a worker thread
// (Perform blocks), destroyed.
class HttpGetFileLength {
 public:
  explicit HttpGetFileLength(std::u16string url);
  virtual ~HttpGetFileLength();

  // The length the final response announced; -1 when it announced none, when no response
  // arrived, when the transfer failed or when the final status is 400 or more (an error page's
  // length is not the resource's); 0 when no libcurl handle could be made.
  int64_t Perform();

 private:
  std::u16string url_;
};

// The result of Perform of a HttpGetFileLength made for `url`.
int64_t QueryRemoteFileLength(std::u16string_view url);

}  // namespace kivelo
