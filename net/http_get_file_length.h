// Asks a server for the length of a resource without fetching it (package sizes).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivelo {

// A HEAD request that follows redirects. Constructed, run once by Perform on a worker thread
// (Perform blocks), destroyed.
class HttpGetFileLength {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  explicit HttpGetFileLength(std::u16string url);
  virtual ~HttpGetFileLength();

  // Ends the query at `deadline` at the latest (within about a second: libcurl asks its
  // progress step that often). Call before Perform.
  void SetDeadline(Deadline deadline) { deadline_ = deadline; }

  // The length the final response announced; -1 when it announced none, when no response
  // arrived, when the transfer failed or when the final status is 400 or more (an error page's
  // length is not the resource's); 0 when no libcurl handle could be made or when the deadline
  // passed first (deadline_passed() then says so).
  int64_t Perform();
  bool deadline_passed() const { return deadline_passed_; }

 private:
  static int OnProgress(void* self, int64_t, int64_t, int64_t, int64_t);

  std::u16string url_;
  std::optional<Deadline> deadline_;
  bool deadline_passed_ = false;
};

// The result of Perform of a HttpGetFileLength made for `url`.
int64_t QueryRemoteFileLength(std::u16string_view url);

// The lengths of `urls` in their order, each as QueryRemoteFileLength gives it, asked at most
// kParallelSizeQueries at a time on threads of their own (the call blocks until each has
// ended). The whole batch ends within the transfer settings' size_queries_seconds: a query
// still unanswered then gives 0 (a failure), and one line on stderr names the hosts that did
// not answer in time.
std::vector<int64_t> QueryRemoteFileLengths(const std::vector<std::u16string>& urls);

// Enough to hide a slow server's latency, few enough not to look like an attack on it.
inline constexpr size_t kParallelSizeQueries = 4;

}  // namespace kivelo
