/*
 * Keeps the XML text beside the tree parsed from it, so that byte offsets reported by pugixml can
 * be turned into line numbers for messages.
 */
#include "toolkit/xml_source.h"

#include <algorithm>

namespace kivelo::toolkit {

bool XmlSource::Parse(std::string text, std::string source, std::string* error) {
  text_ = std::move(text);
  source_ = std::move(source);
  pugi::xml_parse_result result =
      document_.load_buffer(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    if (error)
      *error = source_ + ":" + std::to_string(LineAt(result.offset)) + ": " + result.description();
    return false;
  }
  return true;
}

std::string XmlSource::Where(const pugi::xml_node& node) const {
  return source_ + ":" + std::to_string(LineAt(node.offset_debug()));
}

int XmlSource::LineAt(ptrdiff_t offset) const {
  if (offset < 0) return 0;
  size_t end = std::min(text_.size(), static_cast<size_t>(offset));
  return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + end, '\n'));
}

}  // namespace kivelo::toolkit
