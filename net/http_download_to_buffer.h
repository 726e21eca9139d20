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
  // appended to it. `max_bytes` is the most the body may hold, chosen for what is fetched (the
  // peer decides how much it sends): a response announcing or delivering more ends the
  // transfer while it is received, and Perform gives false with at most `max_bytes` in the
  // output.
  HttpDownloadToBuffer(std::u16string url, ByteBuffer* output, int64_t max_bytes);
  virtual ~HttpDownloadToBuffer();

  // True when the body of a final response below 400 is in the output. A libcurl failure or a
  // final status of 400 or more gives false (and writes one line on stderr); an error page
  // never reaches the output.
  bool Perform();

 private:
  // True (and remembered) once a response that is not an error page passes `max_bytes`.
  bool OverLimit(int64_t bytes);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);

  std::u16string url_;
  net_detail::ResponseHeaders response_;
  ByteBuffer* output_;
  const int64_t size_limit_;
  bool over_limit_ = false;
  platform::ThreadChecker owner_{"HttpDownloadToBuffer",
                                 platform::ThreadChecker::Bind::kOnFirstUse};
};

}  // namespace kivelo
