// Builds element trees from layout XML. Element kinds come from the context's registered
// kinds, then the built-in table of layout name to constructor; attributes go through each
// element's own setter table. Any fault (an unknown element, attribute, style class or skin, a bad
// value, a missing include) stops the load with a message naming the file and line. Bound to the UI
// thread.
//
// Includes: <include src="layout:page_x"/> puts the children of page_x's root element, which
// is itself an <include> element, in its place.
#pragma once

#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/element.h"
#include "toolkit/ui_context.h"
#include "toolkit/xml_source.h"

namespace kivelo::toolkit {

struct LoadScope {
  UiContext& context;
  std::shared_ptr<const XmlSource> source;  // the file the nodes come from
  const std::map<std::string, StyleClass, std::less<>>* local_styles = nullptr;
  int include_depth = 0;
  // When set, the new elements' OnCreated hooks are queued here, in order, instead of run: a
  // window built on one thread starts (its animations' timers) on the thread that owns it.
  std::vector<Element*>* created = nullptr;
};

// A new element of a layout kind ("text", "button", ...): the context's registered kind of that
// name, else the built-in one; null for an unknown kind.
std::unique_ptr<Element> CreateElement(std::string_view tag, UiContext& context);

// Applies the node's style class and attributes and its text content to `element`.
bool ApplyNodeAttributes(Element& element, const pugi::xml_node& node, const LoadScope& scope,
                         std::string* error);

// Builds the elements of the node's child elements into `parent`.
bool BuildChildren(Element& parent, const pugi::xml_node& node, const LoadScope& scope,
                   std::string* error);

// Reads a layout resource ("layout:page_x") and parses it; null with a message when missing
// or malformed.
std::shared_ptr<const XmlSource> ReadLayout(UiContext& context, std::string_view name,
                                            std::string* error);

}  // namespace kivelo::toolkit
