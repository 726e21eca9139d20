#include "net/http_download_to_file.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "net/curl_easy.h"
#include "net/transfer_settings.h"
#include "platform/files.h"
#include "util/file_util.h"
#include "util/text_util.h"

namespace kivelo {
namespace {

// Large enough that the file system sees a few big appends instead of one small write per
// network read (the difference is most of the time of a fast download); small enough to leave
// the memory of a download flat.
constexpr size_t kPendingCapacity = 2 * 1024 * 1024;
// libcurl's receive buffer: larger reads mean fewer system calls and body steps per megabyte.
constexpr long kReceiveBufferSize = 512 * 1024;

// The progress step is declared with int64_t so the header needs no libcurl types.
static_assert(std::is_same_v<curl_off_t, int64_t>);

constexpr std::string_view kWhat = "download to file";

bool IsSuccessStatus(long status) { return status >= 200 && status < 300; }

}  // namespace

HttpDownloadToFile::HttpDownloadToFile(IHttpDownloadToFileCalback* sink, std::u16string url,
                                       std::u16string target_path, std::u16string tag)
    : sink_(sink),
      url_(std::move(url)),
      target_path_(std::move(target_path)),
      tag_(std::move(tag)) {}

HttpDownloadToFile::~HttpDownloadToFile() = default;

DownloadResult HttpDownloadToFile::Perform() {
  owner_.Check();
  url_utf8_ = WideToUtf8(url_);
  const std::u16string partial = target_path_ + u".temp";
  const size_t last_separator = target_path_.rfind(u'\\');
  if (last_separator != std::u16string::npos) {
    CreateDirectoryTree(std::u16string_view(target_path_).substr(0, last_separator));
  }

  // At most one clean restart: the second attempt asks for no range, so it cannot be refused.
  Attempt outcome = RunAttempt(partial, /*from_start=*/false);
  if (outcome == Attempt::kRestart) outcome = RunAttempt(partial, /*from_start=*/true);
  if (outcome != Attempt::kComplete) return DownloadResult::kFailed;

  if (!platform::RenameReplacing(partial, target_path_)) {
    net_detail::ReportFailure(
        kWhat, url_utf8_,
        "cannot rename " + WideToUtf8(partial) + " to " + WideToUtf8(target_path_));
    return DownloadResult::kFailed;
  }
  return DownloadResult::kDone;
}

HttpDownloadToFile::Attempt HttpDownloadToFile::RunAttempt(const std::u16string& partial,
                                                           bool from_start) {
  response_ = net_detail::ResponseHeaders();
  max_file_bytes_ = GetTransferSettings().max_file_bytes;
  file_ = platform::OpenForAppend(partial);
  // A partial file longer than the file may be (an earlier run's, or the size answered has
  // changed since) is no prefix of it: it starts again.
  const bool empty_first = from_start || (file_.is_open() && file_.Size() > FileCap());
  if (!file_.is_open() || (empty_first && !file_.Truncate(0))) {
    net_detail::ReportFailure(kWhat, url_utf8_,
                              std::string(empty_first ? "cannot empty " : "cannot open ") +
                                  WideToUtf8(partial) + ": " + file_.error());
    file_ = platform::File();
    return Attempt::kFailed;
  }
  resume_offset_ = std::max<int64_t>(file_.Size(), 0);
  received_ = 0;
  over_cap_ = false;
  write_error_.clear();
  pending_size_ = 0;
  if (!pending_) pending_ = std::make_unique_for_overwrite<char[]>(kPendingCapacity);

  net_detail::CurlEasy easy;
  if (!easy) {
    file_ = platform::File();
    net_detail::ReportFailure(kWhat, url_utf8_, easy.failure());
    return Attempt::kFailed;
  }
  easy.SetCommonOptions(url_utf8_, /*verbose=*/true);
  easy.SetDownloadOptions(&HttpDownloadToFile::OnBody, &HttpDownloadToFile::OnHeader, this);
  easy.Set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  easy.Set(CURLOPT_NOPROGRESS, 0L);
  easy.Set(CURLOPT_XFERINFOFUNCTION, &HttpDownloadToFile::OnProgress);
  easy.Set(CURLOPT_XFERINFODATA, this);
  if (resume_offset_ > 0) {
    easy.Set(CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resume_offset_));
  }

  const CURLcode code = easy.Perform();
  // Whatever ended the transfer, the bytes received so far belong in the partial file.
  FlushBody();
  if (!file_.Close() && write_error_.empty()) write_error_ = file_.error();
  file_ = platform::File();

  return Judge(code, easy.ResponseCode(), easy, partial);
}

HttpDownloadToFile::Attempt HttpDownloadToFile::Judge(int curl_code, long status,
                                                      const net_detail::CurlEasy& easy,
                                                      const std::u16string& partial) {
  const auto code = static_cast<CURLcode>(curl_code);
  const std::string at = " at byte " + std::to_string(resume_offset_);
  if (resume_offset_ > 0 && status == 416) {
    if (response_.range_total() == resume_offset_) return Attempt::kComplete;
    net_detail::ReportFailure(kWhat, url_utf8_,
                              "range refused" + at + " (length " +
                                  std::to_string(response_.range_total()) +
                                  "); downloading again from the start");
    return Attempt::kRestart;
  }
  if (resume_offset_ > 0 && IsSuccessStatus(status) && !ResumeAccepted()) {
    net_detail::ReportFailure(kWhat, url_utf8_,
                              "HTTP status " + std::to_string(status) + " does not continue" + at +
                                  "; downloading again from the start");
    return Attempt::kRestart;
  }
  if (over_cap_) {
    net_detail::ReportFailure(kWhat, url_utf8_,
                              "the response passes the " + std::to_string(FileCap()) +
                                  " bytes the file may have; stopped there");
    return Attempt::kFailed;
  }
  if (!write_error_.empty()) {
    net_detail::ReportFailure(kWhat, url_utf8_,
                              "cannot write " + WideToUtf8(partial) + ": " + write_error_);
    return Attempt::kFailed;
  }
  if (code != CURLE_OK) {
    net_detail::ReportFailure(kWhat, url_utf8_, easy.ErrorText(code));
    return Attempt::kFailed;
  }
  // Judged on the final response: a redirect that ends in an error page is a failure.
  if (status >= 400) {
    net_detail::ReportFailure(kWhat, url_utf8_, "HTTP status " + std::to_string(status));
    return Attempt::kFailed;
  }
  return Attempt::kComplete;
}

bool HttpDownloadToFile::ResumeAccepted() const {
  // The conditions are strict so that no byte lands at the wrong place of the partial file.
  return resume_offset_ == 0 ||
         (response_.status() == 206 && response_.range_first() == resume_offset_);
}

int64_t HttpDownloadToFile::FileCap() const {
  int64_t cap = max_file_bytes_;
  if (expected_size_ > 0) cap = std::min(cap, expected_size_);
  if (response_.content_length() >= 0) {
    cap = std::min(cap, resume_offset_ + response_.content_length());
  }
  if (response_.range_total() >= 0) cap = std::min(cap, response_.range_total());
  return cap;
}

bool HttpDownloadToFile::AppendBody(const char* data, size_t length) {
  if (pending_size_ + length > kPendingCapacity && !FlushBody()) return false;
  if (length >= kPendingCapacity) {
    if (file_.Write(data, length)) return true;
    write_error_ = file_.error();
    return false;
  }
  std::memcpy(pending_.get() + pending_size_, data, length);
  pending_size_ += length;
  return true;
}

bool HttpDownloadToFile::FlushBody() {
  if (pending_size_ == 0) return true;
  const bool written = file_.Write(pending_.get(), pending_size_);
  if (!written && write_error_.empty()) write_error_ = file_.error();
  // After a failed write the rest is dropped: what reached the file is still a correct prefix.
  pending_size_ = 0;
  return written;
}

size_t HttpDownloadToFile::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* me = static_cast<HttpDownloadToFile*>(self);
  const size_t length = size * count;
  me->response_.OnHeaderLine(std::string_view(data, length));
  // Only the response whose body would become the file: its announced length may already pass
  // what the file may have (a redirect's or an error page's says nothing about the file).
  if (IsSuccessStatus(me->response_.status()) && me->ResumeAccepted() &&
      me->response_.content_length() >= 0 &&
      me->resume_offset_ + me->response_.content_length() > me->FileCap()) {
    me->over_cap_ = true;
    return 0;  // libcurl ends the transfer
  }
  return length;
}

size_t HttpDownloadToFile::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* me = static_cast<HttpDownloadToFile*>(self);
  const size_t length = size * count;
  // An error page is accepted and thrown away so it never reaches the partial file.
  if (me->response_.status() >= 400) return length;
  // A response that does not continue the partial file exactly ends the transfer before any
  // of its bytes is written; Perform then starts again from byte 0.
  if (!me->ResumeAccepted()) return 0;
  // Past the file's length the body is not the file: what fits is kept, then the transfer ends.
  const int64_t room = me->FileCap() - me->resume_offset_ - me->received_;
  if (int64_t(length) > room) {
    me->over_cap_ = true;
    if (room > 0 && me->AppendBody(data, size_t(room))) me->received_ += room;
    return 0;
  }
  if (!me->AppendBody(data, length)) return 0;
  me->received_ += int64_t(length);
  return length;
}

int HttpDownloadToFile::OnProgress(void* self, int64_t expected, int64_t received, int64_t,
                                   int64_t) {
  auto* me = static_cast<HttpDownloadToFile*>(self);
  if (me->sink_ == nullptr) return 0;
  if (me->sink_->DownloadCancelled()) return 1;  // libcurl ends the transfer
  if (expected == 0) return 0;
  // Only the response whose body becomes the file counts: not a redirect, an error page or a
  // response that is about to be refused.
  if (!IsSuccessStatus(me->response_.status()) || !me->ResumeAccepted()) return 0;
  const double done = static_cast<double>(me->resume_offset_) + static_cast<double>(received);
  const double total = static_cast<double>(me->resume_offset_) + static_cast<double>(expected);
  const auto percent = static_cast<int32_t>(done / total * 100.0);
  me->sink_->OnDownloadProgress(percent, static_cast<int64_t>(done), static_cast<int64_t>(total),
                                me->reserved_, me->tag_);
  return 0;
}

}  // namespace kivelo
