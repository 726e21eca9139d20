// GET of one URL into a file, continuing an earlier partial download and reporting progress
// (component packages and secondary archives).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/response_headers.h"
#include "platform/files.h"
#include "platform/thread_checker.h"

namespace kivelo::net_detail {
class CurlEasy;
}

namespace kivelo {

// Result of a file download. Stable numbers: callers store and compare them.
enum class DownloadResult : int32_t {
  kDone = 0,
  kFailed = 1,
};

// Receives the progress of a file download. Implemented by the install service.
class IHttpDownloadToFileCalback {
 public:
  // Called on the downloading thread from inside Perform, once for every libcurl progress step
  // of a response whose total length is known (never for a response without Content-Length).
  // `done` and `total` include the bytes of the partial file the download resumed from;
  // `percent` is done / total * 100 truncated. `reserved` and `tag` are the values given to
  // the download. Must not block for long; must not touch window objects.
  virtual void OnDownloadProgress(int32_t percent, int64_t done, int64_t total, int32_t reserved,
                                  const std::u16string& tag) = 0;
  // Asked on the downloading thread about once a second and at every progress step, whether or
  // not the length is known (a stalled transfer is asked too). True ends the transfer as a
  // failure; the partial file keeps what arrived.
  virtual bool DownloadCancelled() const { return false; }

 protected:
  // Never deleted through this interface.
  ~IHttpDownloadToFileCalback() = default;
};

// The body goes to "<target>.temp" first and is renamed to the target once complete, so a cut
// transfer leaves a partial file that the next download of the same target resumes from. The
// partial file only ever holds a correct prefix of the resource: bytes are appended in order,
// a resumed response is used only when it is a 206 starting exactly at the partial file's size,
// and everything received is written out before the transfer ends in any way.
//
// The file never grows past the smallest length known of it: the expected size the caller
// gives, what the response announces (Content-Length, for a resumed range added to the bytes
// already there; a Content-Range total) and, always, the transfer settings' max_file_bytes. A
// response announcing more fails before its body; a body that goes on past it fails the
// transfer at that byte, the partial file ending exactly there.
//
// Constructed, run once by Perform on a worker thread (Perform blocks), destroyed. Bound to the
// thread that runs it.
class HttpDownloadToFile {
 public:
  // `sink` may be null and is not owned; `target_path` is a Windows path; `tag` is handed
  // unchanged to the sink.
  HttpDownloadToFile(IHttpDownloadToFileCalback* sink, std::u16string url,
                     std::u16string target_path, std::u16string tag);
  virtual ~HttpDownloadToFile();

  // The file's length as a size query answered it; 0 or less (the default) when unknown. Call
  // before Perform.
  void SetExpectedSize(int64_t bytes) { expected_size_ = bytes; }

  // kDone when the target holds the whole resource. On kFailed one line on stderr says why,
  // the target is untouched and the partial file keeps the bytes received so far. When the
  // server will not continue the partial file (it ignores the range, answers another range, or
  // refuses the range without confirming the partial file is already whole) the download starts
  // again from byte 0 within the same Perform; a refused range whose total equals the partial
  // file's size completes the download without fetching anything.
  DownloadResult Perform();

 private:
  enum class Attempt { kComplete, kRestart, kFailed };

  // `from_start` empties the partial file first.
  Attempt RunAttempt(const std::u16string& partial, bool from_start);
  // What an ended attempt comes to, from libcurl's code and the final response.
  Attempt Judge(int curl_code, long status, const net_detail::CurlEasy& easy,
                const std::u16string& partial);
  bool ResumeAccepted() const;
  // The length the file may reach: the expected size, the response's announced length and the
  // ceiling, whichever is smallest. Judged on the response being received.
  int64_t FileCap() const;
  bool AppendBody(const char* data, size_t length);
  bool FlushBody();

  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, int64_t expected, int64_t received, int64_t, int64_t);

  IHttpDownloadToFileCalback* sink_;
  std::u16string url_;
  std::string url_utf8_;
  std::u16string target_path_;
  int32_t reserved_ = 0;
  std::u16string tag_;
  int64_t expected_size_ = 0;
  int64_t resume_offset_ = 0;
  int64_t received_ = 0;        // body bytes of this attempt taken for the partial file
  bool over_cap_ = false;       // the response announced or sent more than FileCap
  int64_t max_file_bytes_ = 0;  // the settings' ceiling, read when an attempt starts
  net_detail::ResponseHeaders response_;
  platform::File file_;      // the partial file, opened for appending
  std::string write_error_;  // first failed write or close of the partial file
  // Body bytes gathered into large writes; the file system sees a few big appends instead of
  // one small write per network read.
  std::unique_ptr<char[]> pending_;
  size_t pending_size_ = 0;
  platform::ThreadChecker owner_{"HttpDownloadToFile", platform::ThreadChecker::Bind::kOnFirstUse};
};

}  // namespace kivelo
