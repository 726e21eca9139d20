// What every window of a program shares: the resource provider, the UI definition (default
// font, style classes, string, colour and skin tables), decoded images, and what the program
// registers through Options: its named-ID table, skin and element kinds of its own, the origin
// of its links. Create one at start-up, after the resources are registered and before any
// window. Bound to the UI thread.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/color.h"
#include "toolkit/font_style.h"
#include "toolkit/image.h"
#include "toolkit/resource_provider.h"
#include "toolkit/skin.h"

namespace kivelo::toolkit {

class Element;
class XmlSource;

// A named-ID table entry: the identifier of a named element that has no "id" attribute.
using NamedId = std::pair<std::string_view, int>;

// A style class: attributes in the order written, applied before the element's own.
using StyleClass = std::vector<std::pair<std::string, std::string>>;

class UiContext {
 public:
  using SkinFactory = std::function<std::unique_ptr<Skin>(const ImageLoader&)>;
  using ElementFactory = std::function<std::unique_ptr<Element>(UiContext&)>;

  struct Options {
    std::string uidef = "uidef:xml_init";
    std::string font_aliases = "fonts/fonts.conf";  // relative path; empty: none
    std::span<const NamedId> named_ids;
    // Skin kinds of the program's own, by element name of the skin table.
    std::map<std::string, SkinFactory> skin_classes;
    // Element kinds of the program's own, by element name of the layouts; a built-in name
    // given here is replaced.
    std::map<std::string, ElementFactory> element_classes;
    // Put before a link's "href" that is a path ("https://host"); empty: the path as written.
    std::string link_origin;
  };

  // Reads the UI definition and the tables it names, and loads the font aliases. Null with a
  // message naming the file and the fault in `error` when one is missing or malformed.
  static std::unique_ptr<UiContext> Create(std::shared_ptr<const ResourceProvider> provider,
                                           const Options& options, std::string* error);

  const ResourceProvider& provider() const { return *provider_; }
  const FontStyle& default_font() const { return default_font_; }

  Skin* FindSkin(std::string_view name) const;
  size_t skin_count() const { return skins_.size(); }
  std::vector<std::string> SkinNames() const;
  const StyleClass* FindStyle(std::string_view name) const;
  std::optional<std::string> FindString(std::string_view name) const;
  std::optional<Color> FindColor(std::string_view name) const;
  std::optional<int> NamedId(std::string_view name) const;
  const std::string& link_origin() const { return link_origin_; }

  // Decodes an image by resource name ("png:x"), once; null (and a line on stderr) when it is
  // missing or not an image.
  std::shared_ptr<Image> LoadImage(std::string_view name);
  // Starts decoding `names` on a thread of their own (those not loaded yet), so that a first
  // draw finds them ready instead of decoding them in turn; LoadImage of one of them waits for
  // the batch. One batch at a time: a new one first takes the last. For the images a window's
  // first frame needs, named while its layout loads and its native window is made.
  void PrefetchImages(std::vector<std::string> names);

  // Skin kinds beyond the built-in ones, for later AddSkins calls (the UI definition's skin
  // table uses Options::skin_classes).
  void RegisterSkinClass(std::string kind, SkinFactory factory);
  // Adds the skins of a skin table document; false with a message on a fault.
  bool AddSkins(std::string_view xml, std::string_view source, std::string* error);

  // Element kinds of the program's own (Options::element_classes), looked up before the
  // built-in ones by the layout loader.
  void RegisterElementClass(std::string tag, ElementFactory factory);
  // A new element of a registered kind; null when `tag` is not registered.
  std::unique_ptr<Element> CreateRegisteredElement(std::string_view tag);

 private:
  UiContext() = default;
  bool LoadUiDefinition(std::string_view name, std::string* error);
  bool AddSkinNodes(const XmlSource& table, std::string* error);
  // Waits for the batch of PrefetchImages, if any, and keeps its images.
  void TakePrefetched();

  std::shared_ptr<const ResourceProvider> provider_;
  FontStyle default_font_;
  std::map<std::string, std::unique_ptr<Skin>, std::less<>> skins_;
  std::map<std::string, StyleClass, std::less<>> styles_;
  std::map<std::string, std::string, std::less<>> strings_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, int, std::less<>> named_ids_;
  std::map<std::string, std::shared_ptr<Image>, std::less<>> images_;
  std::map<std::string, SkinFactory, std::less<>> skin_classes_;
  std::map<std::string, ElementFactory, std::less<>> element_classes_;
  std::string link_origin_;
  // Last, so that it is joined first: the batch's thread decodes from `provider_`.
  std::vector<std::string> prefetching_;
  std::future<std::vector<std::pair<std::string, std::shared_ptr<Image>>>> prefetched_;
};

}  // namespace kivelo::toolkit
