// POST of a JSON document (usage reports).
#pragma once

#include <string>

namespace kivelo {

// Constructed, run once by Perform on a worker thread (Perform blocks), destroyed. The body is
// sent from the object's own buffer without a copy.
class HttpPostJson {
 public:
  // `body` is the UTF-8 JSON text.
  HttpPostJson(std::u16string url, std::string body);
  virtual ~HttpPostJson();

  // Sends once with "Content-Type:application/json" and throws the response away. The outcome
  // is not returned and nothing is retried; a failure writes one line on stderr.
  void Perform();

 private:
  std::u16string url_;
  std::string body_;
};

}  // namespace kivelo
