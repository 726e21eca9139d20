/*
 * Builds a tree of elements from layout XML. ReadLayout finds and parses a layout; BuildChildren
 * walks its nodes, creates an element for each tag, adds it to its parent, applies its attributes
 * and then descends. Includes are spliced in at the place where they stand, while a list's
 * template is stored unbuilt. A LoadScope carries the current source, styles, include depth and
 * the list of created elements down the recursion. The first error stops the build with a message
 * that says where it arose.
 */
#include "toolkit/layout_loader.h"

#include <functional>
#include <unordered_map>

#include "platform/utf.h"
#include "toolkit/animate_image.h"
#include "toolkit/controls.h"
#include "toolkit/list_view.h"
#include "toolkit/tab_ctrl.h"

namespace kivelo::toolkit {
namespace {

// Also what ends a layout that includes itself, directly or through others.
constexpr int kMaxIncludeDepth = 8;

using Factory = std::unique_ptr<Element> (*)(UiContext&);

// Gives each element type a creator of the same signature, so the table can hold plain function
// pointers.
template <typename T>
std::unique_ptr<Element> Make(UiContext& context) {
  return std::make_unique<T>(&context);
}

const std::unordered_map<std::string_view, Factory>& Factories() {
  static const std::unordered_map<std::string_view, Factory> kFactories = {
      {"window", Make<Element>},    {"caption", Make<Caption>},
      {"img", Make<Img>},           {"imgbtn", Make<ImageButton>},
      {"button", Make<Button>},     {"check", Make<CheckBox>},
      {"text", Make<Text>},         {"link", Make<Link>},
      {"edit", Make<Edit>},         {"tabctrl", Make<TabCtrl>},
      {"page", Make<TabPage>},      {"listview", Make<ListView>},
      {"progress", Make<Progress>}, {"animateimg", Make<AnimateImage>},
  };
  return kFactories;
}

// A layout's local style hides one of the same name in the context. Null if neither has it.
const StyleClass* FindStyle(const LoadScope& scope, std::string_view name) {
  if (scope.local_styles) {
    auto it = scope.local_styles->find(name);
    if (it != scope.local_styles->end()) return &it->second;
  }
  return scope.context.FindStyle(name);
}

// Returns false so that callers can report and leave in one statement; `error` may be null.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

std::string Describe(const pugi::xml_node& node) {
  std::string text = "<" + std::string(node.name());
  if (*node.attribute("name").value())
    text += " name=\"" + std::string(node.attribute("name").value()) + "\"";
  return text + ">";
}

}  // namespace

// Registered elements are asked first, so a registration can replace a built-in tag. Null means
// the tag is unknown.
std::unique_ptr<Element> CreateElement(std::string_view tag, UiContext& context) {
  if (auto registered = context.CreateRegisteredElement(tag)) return registered;
  auto it = Factories().find(tag);
  return it == Factories().end() ? nullptr : it->second(context);
}

bool ApplyNodeAttributes(Element& element, const pugi::xml_node& node, const LoadScope& scope,
                         std::string* error) {
  std::string where = scope.source->Where(node) + ": " + Describe(node);
  // The style class first, then the element's own attributes, which win over the class's.
  std::vector<std::pair<std::string, std::string>> attributes;
  if (pugi::xml_attribute cls = node.attribute("class")) {
    const StyleClass* style = FindStyle(scope, cls.value());
    if (!style) return Fail(error, where + ": unknown style class \"" + cls.value() + "\"");
    for (const auto& [name, value] : *style) {
      // An attribute the node sets itself is left out of the class's, so the element sees it once:
      // a class width of 10 and an own width of 20 set just 20.
      if (!node.attribute(name.c_str())) attributes.emplace_back(name, value);
    }
  }
  for (pugi::xml_attribute attr : node.attributes()) {
    if (std::string_view(attr.name()) != "class")
      attributes.emplace_back(attr.name(), attr.value());
  }
  for (const auto& [name, value] : attributes) {
    // Attributes are applied one by one, so those before a refused one have already taken effect.
    AttrResult result = element.SetAttribute(name, value);
    if (result == AttrResult::kUnknown)
      return Fail(error, where + ": unknown attribute \"" + name + "\"");
    if (result == AttrResult::kBadValue)
      return Fail(error, where + ": " + name + "=\"" + value + "\": " + element.attribute_error());
  }
  // pugixml gives the node's first piece of text, or an empty string if it has none, in which case
  // the element's text is left alone.
  std::string_view text = node.text().get();
  if (!text.empty()) element.SetText(platform::ToUtf16(text));
  return true;
}

// Elements added before a failure stay under `parent`, so a caller that gets false is left with a
// partly built tree.
bool BuildChildren(Element& parent, const pugi::xml_node& node, const LoadScope& scope,
                   std::string* error) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view tag = child.name();
    if (tag == "include") {
      if (scope.include_depth >= kMaxIncludeDepth)
        return Fail(error, scope.source->Where(child) + ": includes nest too deep");
      std::string why;
      auto included = ReadLayout(scope.context, child.attribute("src").value(), &why);
      if (!included) return Fail(error, scope.source->Where(child) + ": " + why);
      pugi::xml_node root = included->document().document_element();
      if (std::string_view(root.name()) != "include")
        return Fail(error, included->Where(root) + ": an included layout's root must be <include>");
      // The included nodes go straight under the same parent. Their errors are located in the
      // included file, while the including layout's local styles and list of created elements
      // carry on.
      LoadScope inner{scope.context, included, scope.local_styles, scope.include_depth + 1,
                      scope.created};
      if (!BuildChildren(parent, root, inner, error)) return false;
      continue;
    }
    if (tag == "template") {
      auto* list = dynamic_cast<ListView*>(&parent);
      if (!list) return Fail(error, scope.source->Where(child) + ": <template> outside a listview");
      // A pugixml node is just a handle into its document, so the template is given the source
      // along with it.
      list->SetTemplate(ListTemplate(scope.source, child));
      continue;
    }
    std::unique_ptr<Element> element = CreateElement(tag, scope.context);
    if (!element)
      return Fail(error,
                  scope.source->Where(child) + ": unknown element <" + std::string(tag) + ">");
    // The parent owns the element from here on; `added` is a plain pointer to it.
    Element* added = parent.AddChild(std::move(element));
    if (!ApplyNodeAttributes(*added, child, scope, error)) return false;
    if (!BuildChildren(*added, child, scope, error)) return false;
    // The children were handled by the call above, so they come before their parent: for a page
    // holding a text, the text is listed or told first. With a list given, OnCreated is not called
    // here.
    if (scope.created)
      scope.created->push_back(added);
    else
      added->OnCreated();
  }
  return true;
}

std::shared_ptr<const XmlSource> ReadLayout(UiContext& context, std::string_view name,
                                            std::string* error) {
  auto path = ResourcePathFor(name);
  // A name may resolve to another kind of resource; just those under layout/ are accepted.
  if (!path || !path->starts_with("layout/")) {
    Fail(error, "\"" + std::string(name) + "\" is not a layout name");
    return nullptr;
  }
  auto text = context.provider().Read(*path);
  if (!text) {
    Fail(error, "layout \"" + std::string(name) + "\" is missing");
    return nullptr;
  }
  auto source = std::make_shared<XmlSource>();
  // The path goes in with the text so that Where can name the file in later messages.
  if (!source->Parse(std::move(*text), *path, error)) return nullptr;
  return source;
}

}  // namespace kivelo::toolkit
