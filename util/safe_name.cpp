#include "util/safe_name.h"

#include <algorithm>
#include <array>

#include "platform/utf.h"

namespace kivelo {
namespace {

// C0 and C1 controls and DEL, and what Windows refuses in any name.
bool Refused(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
         std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos;
}

// Every character that is refused or half of a broken surrogate pair becomes '_'.
std::u16string ReplaceRefused(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += platform::IsLoneSurrogateAt(text, i) || Refused(text[i]) ? u'_' : text[i];
  }
  return out;
}

void CollapseDots(std::u16string* name) {
  std::u16string out;
  out.reserve(name->size());
  for (char16_t c : *name) {
    if (c != u'.' || out.empty() || out.back() != u'.') out += c;
  }
  *name = std::move(out);
}

// Cut to the longest length, never between the halves of a surrogate pair.
void Truncate(std::u16string* name) {
  if (name->size() <= kMaxSafeNameLength) return;
  size_t keep = kMaxSafeNameLength;
  if (platform::IsLowSurrogate((*name)[keep])) --keep;
  name->resize(keep);
}

// Leading ones go too: otherwise a long run of them could fill the whole length allowed, and
// the cut would leave nothing of a text that had a name in it.
void StripLeadingDotsAndBlanks(std::u16string* name) {
  name->erase(0, std::min(name->find_first_not_of(u". "), name->size()));
}

void StripTrailingDotsAndBlanks(std::u16string* name) {
  while (!name->empty() && (name->back() == u'.' || name->back() == u' ')) name->pop_back();
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// Windows takes the part before the first dot, blanks at its end ignored, for the device.
bool IsDeviceName(std::u16string_view name) {
  std::u16string_view stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  static constexpr std::array<std::u16string_view, 6> kFixed = {u"CON", u"PRN",    u"AUX",
                                                                u"NUL", u"CONIN$", u"CONOUT$"};
  for (std::u16string_view device : kFixed) {
    if (EqualsIgnoringCase(stem, device)) return true;
  }
  // COM1-9 and LPT1-9, with the superscript digits Windows counts too.
  if (stem.size() != 4) return false;
  const std::u16string_view base = stem.substr(0, 3);
  return (EqualsIgnoringCase(base, u"COM") || EqualsIgnoringCase(base, u"LPT")) &&
         std::u16string_view(u"123456789\u00B9\u00B2\u00B3").find(stem[3]) !=
             std::u16string_view::npos;
}

}  // namespace

std::optional<std::u16string> SafeFileName(std::u16string_view text) {
  std::u16string name = ReplaceRefused(text);
  CollapseDots(&name);
  StripLeadingDotsAndBlanks(&name);
  Truncate(&name);
  StripTrailingDotsAndBlanks(&name);
  if (name.empty()) return std::nullopt;
  if (IsDeviceName(name)) {
    name.insert(name.begin(), u'_');
    Truncate(&name);
    StripTrailingDotsAndBlanks(&name);  // never empties it: it starts with '_'
  }
  return name;
}

bool IsStorableName(std::u16string_view name) {
  if (name.empty() || name.back() == u'.' || name.back() == u' ') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (platform::IsLoneSurrogateAt(name, i) || Refused(name[i])) return false;
  }
  return !IsDeviceName(name);
}

bool IsSafeFileName(std::u16string_view name) {
  std::optional<std::u16string> safe = SafeFileName(name);
  return safe && *safe == name;
}

}  // namespace kivelo
