/*
 * Holds a registry hive in memory and converts it to and from the text form of a regedit export.
 * The keys lie in one flat map under their case-folded full path, while each key record keeps the
 * spelling it was created with; the tree exists just in the paths. ParseRegHive fills the map
 * through RegHive::Create, and SerializeRegHive walks it and picks for each value the most
 * readable form that loses no bytes. Writer and reader must stay in step: the escapes, the line
 * wrapping and the quoted key form that one produces are what the other undoes.
 */
#include "platform/reg_hive.h"

#include <cstdio>

#include "platform/utf.h"

namespace kivelo::platform {
namespace {

// Must be the first line that is neither empty nor a comment, and is compared exactly.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// "a\b\c" gives "a\b". A path without a backslash gives an empty text, which ends the recursion in
// Create.
std::u16string ParentPath(std::u16string_view path) {
  size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string()
                                            : std::u16string(path.substr(0, slash));
}

// Text of a REG_SZ whose bytes read back exactly from the quoted form, or false.
bool PlainStringText(const RegValue& value, std::u16string* text) {
  // An odd number of bytes is not whole UTF-16 units, and the quoted form would lose the last one.
  if (value.type != kRegSz || value.data.size() % 2 != 0) return false;
  *text = RegValueUnits(value);
  // The length is given because the list starts with a NUL, which would otherwise end it at once.
  // A text with a stored terminator or a line break is therefore written as hex bytes.
  return text->find_first_of(std::u16string_view(u"\0\r\n", 3)) == std::u16string::npos &&
         IsWellFormedUtf16(*text);
}

// A unit that cannot stand in a quoted text as it is: a control character would break or
// hide in its line, and a lone surrogate has no UTF-8 form.
bool NeedsUnitEscape(std::u16string_view text, size_t i) {
  return text[i] < 0x20 || text[i] == 0x7F || IsLoneSurrogateAt(text, i);
}

bool NeedsQuoting(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (NeedsUnitEscape(text, i)) return true;
  }
  return false;
}

// Names and texts in quotation marks: a backslash and a quotation mark get a backslash before
// them, as regedit writes them. Our own reading adds \uXXXX for the units NeedsUnitEscape names,
// so that a line break in a value or key name can never split its line (a hive that no longer
// parses is lost to every later run).
std::string Escape(std::u16string_view text) {
  std::string out;
  // Plain runs are converted in one piece, which keeps the two halves of a surrogate pair together
  // for ToUtf8.
  size_t plain = 0;  // the first unit not yet written
  auto flush = [&](size_t end) { out += ToUtf8(text.substr(plain, end - plain)); };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' || text[i] == u'"') {
      flush(i);
      out += '\\';
      // The character itself starts the next run, so it is written right after its backslash: a\b
      // becomes a\\b.
      plain = i;
    } else if (NeedsUnitEscape(text, i)) {
      flush(i);
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(text[i]));
      out += buf;
      plain = i + 1;
    }
  }
  flush(text.size());
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at text[*pos] == '"'; leaves *pos after the closing quote.
bool ReadQuoted(std::string_view text, size_t* pos, std::u16string* out) {
  out->clear();
  // Bytes are collected until an escape or the end, so that a character of several bytes is
  // converted whole.
  std::string raw;  // UTF-8 not yet converted
  size_t i = *pos + 1;
  while (i < text.size() && text[i] != '"') {
    if (text[i] != '\\') {
      raw.push_back(text[i++]);
    } else if (i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
      raw.push_back(text[i + 1]);
      i += 2;
    } else {
      if (i + 6 > text.size() || text[i + 1] != 'u') return false;
      unsigned unit = 0;
      for (size_t k = i + 2; k < i + 6; ++k) {
        int digit = HexDigit(text[k]);
        if (digit < 0) return false;
        unit = unit * 16 + unsigned(digit);
      }
      *out += ToUtf16(raw);
      raw.clear();
      // The unit is added directly and not through UTF-8, which is how a lone surrogate comes back
      // unchanged.
      out->push_back(char16_t(unit));
      i += 6;
    }
  }
  if (i >= text.size()) return false;
  *pos = i + 1;
  *out += ToUtf16(raw);
  return true;
}

// Reads pairs of digits with commas between them and blanks around them: "0d, 0a" gives the bytes
// 0x0D and 0x0A. A comma must be followed by another byte, so "01," is refused.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>* out) {
  out->clear();
  size_t i = 0;
  auto skip_blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skip_blanks();
  // An empty list is valid and means a value with no data.
  if (i == text.size()) return true;
  while (true) {
    skip_blanks();
    int hi = i < text.size() ? HexDigit(text[i]) : -1;
    int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (hi < 0 || lo < 0) return false;
    out->push_back(uint8_t(hi * 16 + lo));
    i += 2;
    skip_blanks();
    if (i == text.size()) return true;
    if (text[i] != ',') return false;
    ++i;
  }
}

// The start of the data selects the form: a quotation mark, "dword:", "hex:" or "hex(type):". On
// failure `*why` holds the reason for the parser's message.
bool ParseValueData(std::string_view data, RegValue* value, std::string* why) {
  if (!data.empty() && data[0] == '"') {
    size_t pos = 0;
    std::u16string text;
    // The closing quotation mark must be the last character, so text after it is an error and is
    // not silently dropped.
    if (!ReadQuoted(data, &pos, &text) || pos != data.size()) {
      *why = "malformed string value";
      return false;
    }
    *value = RegStringValue(text);
    return true;
  }
  if (data.starts_with("dword:")) {
    std::string_view digits = data.substr(6);
    // Exactly eight digits, so the sum below fills 32 bits and cannot overflow.
    if (digits.size() != 8) {
      *why = "a dword needs eight hexadecimal digits";
      return false;
    }
    uint32_t v = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) {
        *why = "a dword needs eight hexadecimal digits";
        return false;
      }
      v = v * 16 + uint32_t(d);
    }
    *value = RegDwordValue(v);
    return true;
  }
  uint32_t type = kRegBinary;
  std::string_view bytes;
  if (data.starts_with("hex:")) {
    bytes = data.substr(4);
  } else if (data.starts_with("hex(")) {
    size_t close = data.find("):");
    // The type digits lie between index 4 and `close`. In "hex(2):" `close` is 5; 4 would mean no
    // digit, and more than 12 would mean over eight digits, too many for 32 bits.
    if (close == std::string_view::npos || close == 4 || close > 12) {
      *why = "malformed hex(type) value";
      return false;
    }
    type = 0;
    for (char c : data.substr(4, close - 4)) {
      int d = HexDigit(c);
      if (d < 0) {
        *why = "malformed hex(type) value";
        return false;
      }
      type = type * 16 + uint32_t(d);
    }
    bytes = data.substr(close + 2);
  } else {
    *why = "unknown value data";
    return false;
  }
  value->type = type;
  if (!ParseHexBytes(bytes, &value->data)) {
    *why = "malformed hexadecimal bytes";
    return false;
  }
  return true;
}

}  // namespace

// Compares without regard to case. The pointer leads into `values` and may dangle once that list
// is changed.
const RegValue* RegHiveKey::Find(std::u16string_view name) const {
  std::u16string folded = FoldCase(name);
  for (const auto& v : values) {
    if (FoldCase(v.name) == folded) return &v.value;
  }
  return nullptr;
}

// Null for a key that was never created. That includes the root, whose empty path is an entry like
// the others.
RegHiveKey* RegHive::Find(std::u16string_view path) {
  auto it = keys_.find(FoldCase(path));
  return it == keys_.end() ? nullptr : &it->second;
}

const RegHiveKey* RegHive::Find(std::u16string_view path) const {
  auto it = keys_.find(FoldCase(path));
  return it == keys_.end() ? nullptr : &it->second;
}

RegHiveKey& RegHive::Create(std::u16string_view path) {
  std::u16string folded = FoldCase(path);
  auto it = keys_.find(folded);
  if (it != keys_.end()) return it->second;
  // Missing parents are made first, so a lookup of any level above finds a key: for a\b\c that is
  // "a", then "a\b". The recursion stops before the root, which gets no entry this way.
  if (std::u16string parent = ParentPath(path); !parent.empty()) Create(parent);
  RegHiveKey& key = keys_[folded];
  // The map is searched by the folded path; this spelling is the one that listings and the saved
  // file show.
  key.path = std::u16string(path);
  return key;
}

bool RegHive::RemoveTree(std::u16string_view path) {
  std::u16string folded = FoldCase(path);
  auto it = keys_.find(folded);
  if (it == keys_.end()) return false;
  // The trailing backslash limits the match to real descendants: removing "a\b" must not take
  // "a\bc" along.
  std::u16string below = folded + u'\\';
  keys_.erase(it);
  // Children do not sort right after their parent ("a!" comes before "a\b"): look at all keys.
  std::erase_if(keys_, [&](const auto& kv) { return kv.first.starts_with(below); });
  return true;
}

// Lists direct subkeys by their last path part. An unknown path gives an empty list, so the caller
// has to check that the key exists.
std::vector<std::u16string> RegHive::Children(std::u16string_view path) const {
  std::vector<std::u16string> out;
  std::u16string prefix = path.empty() ? std::u16string() : FoldCase(path) + u'\\';
  for (const auto& [folded, key] : keys_) {
    // The size test also leaves out the root's own entry, which would otherwise match the empty
    // prefix.
    if (folded.size() <= prefix.size() || !folded.starts_with(prefix)) continue;
    // Another backslash after the prefix marks a deeper level: below "a", "a\b" is listed and
    // "a\b\c" is not.
    if (folded.find(u'\\', prefix.size()) != std::u16string::npos) continue;
    // The length of the folded prefix is used to cut the original spelling, which relies on
    // FoldCase keeping the number of units.
    out.push_back(key.path.substr(prefix.size()));
  }
  return out;
}

// The unnamed value is written as a bare @. A value really named "@" gets quotation marks, so the
// reader can tell them apart.
std::string QuoteRegName(std::u16string_view name) {
  return name.empty() ? std::string("@") : "\"" + Escape(name) + "\"";
}

// `column` is the width already taken on the line before the data; it just affects where hex bytes
// wrap.
std::string FormatRegValueData(const RegValue& value, size_t column) {
  std::u16string text;
  if (PlainStringText(value, &text)) return "\"" + Escape(text) + "\"";
  // A dword whose data is not four bytes long falls through to the hex form, which keeps its type
  // and bytes as they are.
  if (value.type == kRegDword && value.data.size() == 4) {
    char buf[16];
    // The lowest byte is stored first: 01 02 00 00 is written as dword:00000201.
    uint32_t v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                 (uint32_t(value.data[3]) << 24);
    std::snprintf(buf, sizeof buf, "dword:%08x", v);
    return buf;
  }
  std::string out;
  if (value.type == kRegBinary) {
    out = "hex:";
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", value.type);
    out = buf;
  }
  // Wrapped the way regedit wraps: lines of at most 80 columns, continued with ",\".
  size_t col = column + out.size();
  for (size_t i = 0; i < value.data.size(); ++i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", value.data[i]);
    out += buf;
    col += 2;
    if (i + 1 < value.data.size()) {
      out += ',';
      ++col;
      // At column 75 one more byte still fits: two digits, a comma and the backslash end at column
      // 79.
      if (col >= 76) {
        out += "\\\n  ";
        col = 2;
      }
    }
  }
  return out;
}

namespace {

// The line of a key: [HKEY_CURRENT_USER\SOFTWARE\x]. A path with a unit that needs an escape
// is written in quotation marks, escaped as a value name is: ["HKEY_CURRENT_USER\\a\u000Ab"]
// (no root name starts with a quotation mark, so the two forms cannot be confused).
std::string KeyLine(std::u16string_view root_name, std::u16string_view path) {
  std::u16string full(root_name);
  if (!path.empty()) full += u'\\' + std::u16string(path);
  if (NeedsQuoting(full)) return "[\"" + Escape(full) + "\"]";
  return "[" + ToUtf8(full) + "]";
}

}  // namespace

std::string SerializeRegHive(const RegHive& hive, std::u16string_view root_name) {
  std::string out(kHeader);
  out += "\n\n";
  std::string root = ToUtf8(root_name);
  for (const auto& [folded, key] : hive.keys()) {
    out += KeyLine(root_name, key.path) + "\n";
    for (const auto& v : key.values) {
      std::string name = QuoteRegName(v.name);
      out += name + "=" + FormatRegValueData(v.value, name.size() + 1) + "\n";
    }
    out += "\n";
  }
  return out;
}

// Stops at the first error and reports its line. `*hive` then holds what was read up to there and
// must not be used as the whole hive.
bool ParseRegHive(std::string_view text, std::u16string_view root_name, RegHive* hive,
                  RegParseError* error) {
  *hive = RegHive();
  // Skips a UTF-8 byte order mark, which would otherwise make the header comparison fail.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string root = ToUtf8(root_name);
  RegHiveKey* current = nullptr;
  bool seen_header = false;
  int line_no = 0;
  size_t pos = 0;
  auto fail = [&](int line, std::string message) {
    error->line = line;
    error->message = std::move(message);
    return false;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    ++line_no;
    // Errors name the line where an entry starts, even when its hex data runs over several lines.
    int first_line = line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Hex data continues on the next line after a trailing backslash.
    while (!line.empty() && line.back() == '\\' && line.find('=') != std::string::npos &&
           line.find("hex") != std::string::npos && pos < text.size()) {
      line.pop_back();
      end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string next(text.substr(pos, end - pos));
      pos = end + 1;
      ++line_no;
      if (!next.empty() && next.back() == '\r') next.pop_back();
      size_t start = next.find_first_not_of(" \t");
      // Leading blanks of the continuation are dropped, so the joined line looks as if it had
      // never been wrapped.
      line += start == std::string::npos ? "" : next.substr(start);
    }
    if (line.empty() || line[0] == ';') continue;
    if (!seen_header) {
      if (line != kHeader)
        return fail(first_line, "missing \"" + std::string(kHeader) + "\" header");
      seen_header = true;
      continue;
    }
    if (line[0] == '[') {
      if (line.back() != ']') return fail(first_line, "key line without closing ']'");
      std::u16string name;
      if (line.size() > 2 && line[1] == '"') {
        size_t end_quote = 1;
        // The quoted text must end right before the closing bracket. `end_quote` starts on the
        // opening quotation mark and is moved past the closing one.
        if (!ReadQuoted(line, &end_quote, &name) || end_quote != line.size() - 1) {
          return fail(first_line, "malformed quoted key");
        }
      } else {
        name = ToUtf16(line.substr(1, line.size() - 2));
      }
      if (name.starts_with(u"-")) return fail(first_line, "key deletions are not stored in a hive");
      // The backslash is part of the test, so that a longer name which merely begins with the
      // root's name is refused.
      if (name != root_name && !name.starts_with(std::u16string(root_name) + u"\\")) {
        return fail(first_line, "key outside " + root);
      }
      std::u16string path =
          name.size() > root_name.size() ? name.substr(root_name.size() + 1) : std::u16string();
      if (path.find(u"\\\\") != std::u16string::npos || path.ends_with(u'\\')) {
        return fail(first_line, "key with an empty name");
      }
      // A key line that appears twice leads back to the same key, so its values are gathered
      // there.
      current = &hive->Create(path);
      continue;
    }
    if (current == nullptr) return fail(first_line, "value before the first key");
    std::u16string name;
    size_t at = 0;
    // A bare @ leaves `name` empty, which is how the unnamed value is stored.
    if (line[0] == '@') {
      at = 1;
    } else if (line[0] == '"') {
      if (!ReadQuoted(line, &at, &name)) return fail(first_line, "malformed value name");
    } else {
      return fail(first_line, "unexpected text");
    }
    if (at >= line.size() || line[at] != '=')
      return fail(first_line, "'=' expected after the name");
    RegValue value;
    std::string why;
    if (!ParseValueData(std::string_view(line).substr(at + 1), &value, &why)) {
      return fail(first_line, why);
    }
    // Find ignores case, so names that differ just in case also count as the same. Kept twice, the
    // later one could never be looked up.
    if (current->Find(name) != nullptr) return fail(first_line, "value given twice");
    current->values.push_back({std::move(name), std::move(value)});
  }
  // A file that is empty or all white space is an empty hive. One that has just comments ends up
  // here and is refused.
  if (!seen_header && !text.empty() &&
      text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    return fail(1, "missing header");
  }
  return true;
}

// Writes UTF-16 with the low byte first, so "A" becomes 41 00. No terminator is added, which lets
// PlainStringText quote the result again.
RegValue RegStringValue(std::u16string_view text, uint32_t type) {
  RegValue v;
  v.type = type;
  v.data.reserve(text.size() * 2);
  for (char16_t c : text) {
    v.data.push_back(uint8_t(c & 0xFF));
    v.data.push_back(uint8_t(c >> 8));
  }
  return v;
}

std::u16string RegValueUnits(const RegValue& value) {
  std::u16string units;
  units.reserve(value.data.size() / 2);
  // An odd last byte is ignored, since it is no whole unit.
  for (size_t i = 0; i + 1 < value.data.size(); i += 2) {
    units.push_back(char16_t(value.data[i] | (value.data[i + 1] << 8)));
  }
  return units;
}

RegValue RegDwordValue(uint32_t value) {
  // Low byte first, the order FormatRegValueData reads: 0x12345678 becomes 78 56 34 12.
  return RegValue{
      kRegDword, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}};
}

}  // namespace kivelo::platform
