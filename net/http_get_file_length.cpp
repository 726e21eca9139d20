#include "net/http_get_file_length.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <system_error>
#include <thread>
#include <type_traits>

#include "net/curl_easy.h"
#include "net/transfer_settings.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

// The progress step is declared with int64_t so the header needs no libcurl types.
static_assert(std::is_same_v<curl_off_t, int64_t>);

// libcurl's own time-out stands behind the progress step's check, a little later, in case the
// step is not asked while a connection is being made.
constexpr auto kDeadlineSlack = std::chrono::seconds(2);

// "host[:port]" of a URL, for the message that names who did not answer.
std::string HostOf(const std::u16string& url) {
  std::string text = WideToUtf8(url);
  size_t start = text.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  std::string host = text.substr(start, text.find_first_of("/?#", start) - start);
  if (size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  return host;
}

}  // namespace

HttpGetFileLength::HttpGetFileLength(std::u16string url) : url_(std::move(url)) {}

HttpGetFileLength::~HttpGetFileLength() = default;

int64_t HttpGetFileLength::Perform() {
  const std::string url = WideToUtf8(url_);
  deadline_passed_ = false;
  net_detail::CurlEasy easy;
  if (!easy) {
    net_detail::ReportFailure("length of", url, easy.failure());
    return 0;
  }
  easy.SetCommonOptions(url, /*verbose=*/true);
  easy.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
  easy.Set(CURLOPT_FOLLOWLOCATION, 1L);
  easy.Set(CURLOPT_NOBODY, 1L);
  if (deadline_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *deadline_ + kDeadlineSlack - std::chrono::steady_clock::now());
    if (left <= kDeadlineSlack) {
      deadline_passed_ = true;
      return 0;
    }
    easy.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    easy.Set(CURLOPT_NOPROGRESS, 0L);
    easy.Set(CURLOPT_XFERINFOFUNCTION, &HttpGetFileLength::OnProgress);
    easy.Set(CURLOPT_XFERINFODATA, this);
  }

  const CURLcode code = easy.Perform();
  if (deadline_ &&
      (code == CURLE_ABORTED_BY_CALLBACK ||
       (code == CURLE_OPERATION_TIMEDOUT && std::chrono::steady_clock::now() >= *deadline_))) {
    deadline_passed_ = true;
    return 0;
  }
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

int HttpGetFileLength::OnProgress(void* self, int64_t, int64_t, int64_t, int64_t) {
  const auto* me = static_cast<HttpGetFileLength*>(self);
  return std::chrono::steady_clock::now() >= *me->deadline_ ? 1 : 0;  // 1 ends the transfer
}

int64_t QueryRemoteFileLength(std::u16string_view url) {
  HttpGetFileLength query{std::u16string(url)};
  return query.Perform();
}

std::vector<int64_t> QueryRemoteFileLengths(const std::vector<std::u16string>& urls) {
  const long seconds = GetTransferSettings().size_queries_seconds;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Each slot is written by the one thread that took its index; the joins publish them.
  std::vector<int64_t> lengths(urls.size(), 0);
  std::vector<char> late(urls.size(), 0);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < urls.size();) {
      HttpGetFileLength query(urls[i]);
      query.SetDeadline(deadline);
      lengths[i] = query.Perform();
      late[i] = query.deadline_passed() ? 1 : 0;
    }
  };
  std::vector<std::thread> threads;
  const size_t count = std::min(kParallelSizeQueries, urls.size());
  for (size_t t = 0; t < count; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads, or none: this one asks what is left
    }
  }
  if (threads.empty()) work();
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> hosts;
  size_t unanswered = 0;
  for (size_t i = 0; i < urls.size(); ++i) {
    if (!late[i]) continue;
    ++unanswered;
    hosts.insert(HostOf(urls[i]));
  }
  if (unanswered > 0) {
    std::string names;
    for (const std::string& host : hosts) names += (names.empty() ? "" : ", ") + host;
    std::fprintf(stderr,
                 "kivelo net: size queries: %zu of %zu not answered by %s within the %ld s "
                 "allowed for all of them\n",
                 unanswered, urls.size(), names.c_str(), seconds);
  }
  return lengths;
}

}  // namespace kivelo
