// Where a Kivelo7z posts its messages: the install service's message window. The engine
// implements this over its window; the extractor only ever posts, it never waits for delivery.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kivelo {

class UnzipMessageTarget {
 public:
  virtual ~UnzipMessageTarget() = default;

  // Both are called on extracting threads, several at once: an implementation must be safe
  // to call from any thread and must not block. The text belongs to the receiver from the
  // call on, whether or not the message is ever delivered.

  // `message` with wParam = the text and lParam = 0.
  virtual void PostTextMessage(uint32_t message, std::unique_ptr<std::u16string> text) = 0;
  // `message` with wParam = `value` and lParam = the text.
  virtual void PostValueMessage(uint32_t message, uint32_t value,
                                std::unique_ptr<std::u16string> text) = 0;
};

}  // namespace kivelo
