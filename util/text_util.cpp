/*
 * Converts text between UTF-8 and UTF-16, tidies path strings, splits lists and reads leading
 * decimal numbers, returning new values and keeping no state between calls. Both 64-bit readings
 * share one template, and the 32-bit one narrows its result. NormalizeDirPath chains three of the
 * simpler path helpers, while NewGuidText formats narrow characters and passes them through
 * Utf8ToWide.
 */
#include "util/text_util.h"

#include <cstdio>
#include <limits>

#include "platform/system_info.h"
#include "platform/utf.h"

namespace kivelo {
namespace {

template <typename Char>
int64_t ReadLeading(std::basic_string_view<Char> text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // Only one sign is consumed, so "+-5" stops at the second sign and reads as 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate as a negative number so that INT64_MIN reads without overflow.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // Tests before multiplying, because signed overflow is undefined. With value at
    // -922337203685477580, a digit of 8 lands exactly on the minimum and passes; 9 saturates.
    if (value < (kMin + digit) / 10) {
      return negative ? kMin : std::numeric_limits<int64_t>::max();
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  // An unsigned 9223372036854775808 accumulates to the minimum, which has no positive counterpart,
  // so negating it would overflow.
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

std::u16string CutAtNull(std::u16string text) {
  if (size_t n = text.find(u'\0'); n != std::u16string::npos) text.resize(n);
  return text;
}

}  // namespace

std::string WideToUtf8(std::u16string_view text) {
  if (size_t n = text.find(u'\0'); n != std::u16string_view::npos) text = text.substr(0, n);
  return platform::ToUtf8(text);
}

std::u16string Utf8ToWide(std::string_view text) {
  if (size_t n = text.find('\0'); n != std::string_view::npos) text = text.substr(0, n);
  return CutAtNull(platform::ToUtf16(text));
}

std::u16string NewGuidText() {
  auto g = platform::NewGuid();
  if (!g) return {};
  char buf[48];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", g->data1,
                g->data2, g->data3, g->data4[0], g->data4[1], g->data4[2], g->data4[3], g->data4[4],
                g->data4[5], g->data4[6], g->data4[7]);
  return Utf8ToWide(buf);
}

std::u16string AddBackslash(std::u16string_view text) {
  std::u16string out(text);
  if (!out.empty() && out.back() != u'\\') out.push_back(u'\\');
  return out;
}

std::u16string StripBackslash(std::u16string_view text) {
  if (!text.empty() && text.back() == u'\\') text.remove_suffix(1);
  return std::u16string(text);
}

std::u16string StripSlash(std::u16string_view text) {
  if (!text.empty() && text.back() == u'/') text.remove_suffix(1);
  return std::u16string(text);
}

std::u16string ToBackslashes(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) {
    if (c == u'/') c = u'\\';
  }
  return out;
}

std::u16string NormalizeDirPath(std::u16string_view text) {
  // The order matters: "a/\" loses both trailing characters, but "a\/" loses only the slash and
  // ends as "a\". A root such as "C:\" becomes "C:".
  return ToBackslashes(StripSlash(StripBackslash(text)));
}

std::vector<std::u16string> SplitText(std::u16string_view text, std::u16string_view separator) {
  std::vector<std::u16string> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  size_t pos = 0;
  for (size_t hit; (hit = text.find(separator, pos)) != std::u16string_view::npos;) {
    pieces.emplace_back(text.substr(pos, hit - pos));
    // Adjacent separators yield an empty piece: "a,,b," split on "," gives "a", "" and "b".
    pos = hit + separator.size();
  }
  if (pos < text.size()) pieces.emplace_back(text.substr(pos));
  return pieces;
}

int64_t LeadingInt64(std::string_view text) { return ReadLeading(text); }
int64_t LeadingInt64(std::u16string_view text) { return ReadLeading(text); }

int32_t LeadingInt32(std::u16string_view text) {
  int64_t v = ReadLeading(text);
  // Clamps instead of letting the cast wrap: "3000000000" gives 2147483647.
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

}  // namespace kivelo
