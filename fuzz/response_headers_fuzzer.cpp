// The header lines of a transfer's responses, as libcurl hands them over one by one: whatever
// a server sends, the values read stay in their ranges and describe the latest response.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "net/response_headers.h"

using kivelo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kivelo::net_detail::ResponseHeaders headers;
  while (!text.empty()) {
    size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end);
    bool status_line = headers.OnHeaderLine(line);
    Check(status_line == line.starts_with("HTTP/"), "status lines are the HTTP/ lines");
    if (status_line) {
      // A status line starts a new response: nothing of the earlier one is kept.
      Check(headers.content_length() == -1 && headers.range_first() == -1 &&
                headers.range_total() == -1,
            "a status line starts a new response");
    }
    Check(headers.status_read() == (headers.status() != 0), "status_read matches the status");
    Check(headers.status() >= 0 && headers.status() <= 999, "a three-digit status");
    Check(headers.content_length() >= -1, "a length or -1");
    Check(headers.range_first() >= -1, "a range start or -1");
    Check(headers.range_total() >= -1, "a range total or -1");
  }
  return 0;
}
