/*
 * Turns string pairs into typed fault settings. Each value is parsed as a number up front, whether
 * or not its key wants one, and the key's branch then decides whether a failed parse matters.
 * Results go straight into the caller's struct, so a failure leaves the fields set by earlier
 * pairs changed.
 */
#include "tools/dev_server/fault.h"

#include <algorithm>
#include <charconv>

namespace kivelo::dev_server {
namespace {

// The whole text must be consumed: "12x", "+5" and an empty text fail, as do "-1" and values
// beyond int64_t.
bool ReadNumber(const std::string& text, int64_t* value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && *value >= 0;
}

// Every wait of the server is bounded: ten minutes at most.
constexpr int64_t kLongestWaitMs = 600000;

}  // namespace

bool ReadFault(const Params& params, Fault* fault, std::string* error) {
  // A multimap keeps equal keys in insertion order, so with drop=5 and then drop=9 the later one
  // wins.
  for (const auto& param : params) {
    const std::string& key = param.first;
    const std::string& value = param.second;
    int64_t number = 0;
    const bool numeric = ReadNumber(value, &number);
    auto need_number = [&] {
      if (!numeric) *error = "fault " + key + " needs a number, not '" + value + "'";
      return numeric;
    };
    // A status is what the answer's first line says: three digits, nothing a cast could wrap.
    auto need_status = [&] {
      if (!need_number()) return false;
      if (number < 100 || number > 599) {
        *error = "fault " + key + " needs an HTTP status (100 to 599), not '" + value + "'";
        return false;
      }
      return true;
    };
    if (key == "status") {
      if (!need_status()) return false;
      fault->status = static_cast<int>(number);
    } else if (key == "redirect") {
      fault->redirect = value;
    } else if (key == "redirect_status") {
      if (!need_status()) return false;
      fault->redirect_status = static_cast<int>(number);
    } else if (key == "drop") {
      if (!need_number()) return false;
      fault->drop_after = number;
    } else if (key == "stall") {
      if (!need_number()) return false;
      fault->stall_after = number;
    } else if (key == "stall_ms") {
      if (!need_number()) return false;
      // Cut before the narrowing cast: 5000000000 would not fit an int, but becomes 600000 here.
      fault->stall_ms = static_cast<int>(std::min(number, kLongestWaitMs));
    } else if (key == "ignore_range") {
      // Only the exact text "0" turns this off; "false" and an empty value turn it on.
      fault->ignore_range = value != "0";
    } else if (key == "shift_range") {
      if (!need_number()) return false;
      fault->shift_range = number;
    } else if (key == "no_length") {
      fault->no_length = value != "0";
    } else if (key == "lie_length") {
      if (!need_number()) return false;
      fault->lie_length = number;
    } else if (key == "endless") {
      if (!need_number()) return false;
      fault->endless = number;
    } else if (key == "delay_ms") {
      if (!need_number()) return false;
      fault->delay_ms = static_cast<int>(std::min(number, kLongestWaitMs));
    }
  }
  return true;
}

}  // namespace kivelo::dev_server
