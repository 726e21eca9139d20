/*
 * Feeds header lines one at a time to a fresh object per case, then compares the status and three
 * numbers it ends up with. A new status line starts a new response, so only the last one counts. A
 * number that is absent, given as "*" or malformed reads as -1.
 */
#include "net/response_headers.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivelo::net_detail {
namespace {

// Header lines as libcurl hands them over, and what the latest response says.
TEST(ResponseHeadersTest, DescribesTheLatestResponse) {
  const struct {
    const char* name;
    std::vector<const char*> lines;
    long status;
    int64_t length;
    int64_t range_first;
    // The number after the slash, read apart from the range before it: "bytes x-9/100" gives -1
    // for range_first but still 100 here.
    int64_t range_total;
  } cases[] = {
      {"partial",
       {"HTTP/1.1 206 Partial Content\r\n", "Content-Length: 10\r\n",
        "Content-Range: bytes 90-99/100\r\n", "\r\n"},
       206,
       10,
       90,
       100},
      {"lower-case-http2",
       {"HTTP/2 206\r\n", "content-length:10\r\n", "content-range: bytes 90-99/100\r\n"},
       206,
       10,
       90,
       100},
      {"refused-range",
       {"HTTP/1.1 416 Range Not Satisfiable\r\n", "Content-Range: bytes */100\r\n"},
       416,
       -1,
       -1,
       100},
      {"unknown-total", {"HTTP/1.1 206 OK\r\n", "Content-Range: bytes 5-9/*\r\n"}, 206, -1, 5, -1},
      {"junk-numbers",
       {"HTTP/1.1 200 OK\r\n", "Content-Length: 12abc\r\n", "Content-Range: bytes x-9/100\r\n"},
       200,
       -1,
       -1,
       100},
      // A redirect's headers do not leak into the response that follows it.
      {"after-redirect",
       {"HTTP/1.1 302 Found\r\n", "Content-Length: 5\r\n", "Content-Range: bytes 0-4/5\r\n", "\r\n",
        "HTTP/1.1 200 OK\r\n"},
       200,
       -1,
       -1,
       -1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ResponseHeaders headers;
    // Order matters: in the after-redirect case the second status line drops the length 5 and the
    // range 0-4/5, so all three numbers end at -1.
    for (const char* line : test.lines) headers.OnHeaderLine(line);
    EXPECT_EQ(headers.status(), test.status);
    EXPECT_EQ(headers.content_length(), test.length);
    EXPECT_EQ(headers.range_first(), test.range_first);
    EXPECT_EQ(headers.range_total(), test.range_total);
  }
}

}  // namespace
}  // namespace kivelo::net_detail
