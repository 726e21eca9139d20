// A stand-in for the install service's window: records what a Kivelo7z posts.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "extract/unzip_message_target.h"

namespace kivelo::test {

// Posting and taking share one mutex, so they may run on different threads. Each post owns its
// string, which is copied here and freed on return.
class RecordingWindow : public UnzipMessageTarget {
 public:
  struct Message {
    uint32_t message;
    uint32_t value;
    std::u16string text;
  };

  void PostTextMessage(uint32_t message, std::unique_ptr<std::u16string> text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The text must not be null, since it is dereferenced; the 0 fills the unused value.
    messages_.push_back({message, 0, *text});
  }
  void PostValueMessage(uint32_t message, uint32_t value,
                        std::unique_ptr<std::u16string> text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back({message, value, *text});
  }

  std::vector<Message> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moving empties the list, so the next call returns only later posts.
    return std::move(messages_);
  }

 private:
  std::mutex mutex_;
  std::vector<Message> messages_;
};

}  // namespace kivelo::test
