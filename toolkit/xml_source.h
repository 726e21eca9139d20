// A parsed XML resource that can say where a node is ("layout/page_install.xml:12"), so load
// errors name the file and line.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace kivelo::toolkit {

class XmlSource {
 public:
  // False with "<source>:<line>: <parser message>" in `error` when the text does not parse.
  bool Parse(std::string text, std::string source, std::string* error);

  const pugi::xml_document& document() const { return document_; }
  const std::string& source() const { return source_; }
  // "<source>:<line>" of a node of this document.
  std::string Where(const pugi::xml_node& node) const;

 private:
  int LineAt(ptrdiff_t offset) const;

  std::string text_;
  std::string source_;
  pugi::xml_document document_;
};

}  // namespace kivelo::toolkit
