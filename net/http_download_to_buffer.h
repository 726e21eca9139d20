// GET of one URL into a caller's byte buffer (manifest, icons, other small resources).
#pragma once

#include <string>

#include "net/response_headers.h"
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

  // True when the body of a final response below 400 is in the output. A libcurl failure or a
  // final status of 400 or more gives false (and writes one line on stderr); an error page
  // never reaches the output.
  bool Perform();

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);

  std::u16string url_;
  net_detail::ResponseHeaders response_;
  ByteBuffer* output_;
};

}  // namespace kivelo
