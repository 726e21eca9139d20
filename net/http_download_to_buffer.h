// GET of one URL into a caller's byte buffer (manifest, icons, other small resources).
#pragma once

#include <cstdint>
#include <string>

#include "net/response_headers.h"
#include "platform/thread_checker.h"
#include "util/byte_buffer.h"

namespace kivelo {

// Constructed, run once by Perform on a worker thread (Perform blocks until the transfer has
// ended), destroyed. Bound to the thread that runs it.
class HttpDownloadToBuffer {
 public:
  // `output` is owned by the caller, normally empty, and must outlive Perform; the body is
  // appended to it.
  HttpDownloadToBuffer(std::u16string url, ByteBuffer* output);
  virtual ~HttpDownloadToBuffer();

  // A hard cap on the body, for texts whose size the peer chooses (the manifest): a response
  // announcing or delivering more than `max_bytes` ends the transfer and Perform gives false.
  // Call before Perform; 0 (the default) leaves only the memory limit.
  void SetSizeLimit(int64_t max_bytes) { size_limit_ = max_bytes; }

  // True when the body of a final response below 400 is in the output. A libcurl failure or a
  // final status of 400 or more gives false (and writes one line on stderr); an error page
  // never reaches the output.
  bool Perform();

 private:
  // True (and remembered) once a response that is not an error page passes the size limit.
  bool OverLimit(int64_t bytes);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);

  std::u16string url_;
  net_detail::ResponseHeaders response_;
  ByteBuffer* output_;
  int64_t size_limit_ = 0;
  bool over_limit_ = false;
  platform::ThreadChecker owner_{"HttpDownloadToBuffer",
                                 platform::ThreadChecker::Bind::kOnFirstUse};
};

}  // namespace kivelo
