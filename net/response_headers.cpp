/*
 * Turns header lines, fed one at a time, into a status, a length and range numbers. A status line
 * first resets every field; later lines fill them in, a repeated header overwriting the earlier
 * value. Numbers go through one strict parser, so malformed text reads as absent.
 */
#include "net/response_headers.h"

#include <cctype>
#include <charconv>
#include <string>

namespace kivelo::net_detail {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // std::tolower is undefined for negative values, which a plain char above 127 may be, hence
    // the casts.
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// A non-negative decimal number filling the whole text; -1 otherwise.
int64_t ParseCount(std::string_view text) {
  int64_t value = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars skips no blanks, so callers trim first; "12x", an empty text and an overflowing
  // number all give -1.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return -1;
  return value;
}

}  // namespace

bool ResponseHeaders::OnHeaderLine(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    *this = ResponseHeaders();
    // "HTTP/1.1 206 Partial Content" or "HTTP/2 206".
    size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      // Three characters at most, so "HTTP/2 206" followed by its line end still parses as 206.
      std::string_view code = line.substr(space + 1, 3);
      int64_t value = ParseCount(code);
      status_ = value > 0 ? static_cast<long>(value) : 0;
    }
    return true;
  }
  if (StartsWithNoCase(line, "Content-Length:")) {
    content_length_ = ParseCount(TrimSpace(line.substr(15)));
  } else if (StartsWithNoCase(line, "Content-Range:")) {
    std::string_view value = TrimSpace(line.substr(14));
    if (!StartsWithNoCase(value, "bytes ")) return false;
    value = TrimSpace(value.substr(6));
    size_t slash = value.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view range = value.substr(0, slash);
    range_total_ = ParseCount(TrimSpace(value.substr(slash + 1)));
    size_t dash = range.find('-');
    if (dash != std::string_view::npos) range_first_ = ParseCount(TrimSpace(range.substr(0, dash)));
  }
  return false;
}

}  // namespace kivelo::net_detail
