/*
 * Builds the state that a program's windows share and answers lookups in it. Create registers the
 * skin and element factories, loads the font aliases and then walks the UI definition, which pulls
 * in the string, colour and skin tables it names; the first fault ends the load with a message.
 * Skins reach their images through LoadImage, so they share one cache keyed by resource name.
 * PrefetchImages fills that cache from a worker thread, but the maps themselves are changed only
 * by the calling thread, when TakePrefetched collects the finished batch.
 */
#include "toolkit/ui_context.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "toolkit/attr_parse.h"
#include "toolkit/element.h"
#include "toolkit/text_renderer.h"
#include "toolkit/xml_source.h"

namespace kivelo::toolkit {
namespace {

bool ReadXml(const ResourceProvider& provider, std::string_view name, XmlSource* out,
             std::string* error) {
  auto path = ResourcePathFor(name);
  // An unknown name gives no path and so no text; past the check below, `path` is therefore known
  // to be set.
  auto text = path ? provider.Read(*path) : std::nullopt;
  if (!text) {
    if (error) *error = "resource \"" + std::string(name) + "\" is missing";
    return false;
  }
  return out->Parse(std::move(*text), *path, error);
}

}  // namespace

std::unique_ptr<UiContext> UiContext::Create(std::shared_ptr<const ResourceProvider> provider,
                                             const Options& options, std::string* error) {
  // The constructor is private, out of reach of std::make_unique. The context stays at this heap
  // address for life, which the skins' loaders rely on, since they capture `this`.
  std::unique_ptr<UiContext> context(new UiContext());
  context->provider_ = std::move(provider);
  // Names are copied into strings, so the caller's table need not outlive this call. With emplace,
  // the first of two equal names wins.
  for (const auto& [name, id] : options.named_ids) context->named_ids_.emplace(name, id);
  for (std::string_view kind : {"imgframe", "imglist"}) {
    // Capturing `kind` as a view is enough: it points at a string literal.
    context->skin_classes_.emplace(
        kind, [kind](const ImageLoader& loader) { return CreateSkin(kind, loader); });
  }
  // Assigned after the built-in kinds, so a program's "imgframe" replaces the toolkit's. It must
  // also come before LoadUiDefinition, whose skin table looks its factories up here.
  for (const auto& [kind, factory] : options.skin_classes) context->skin_classes_[kind] = factory;
  for (const auto& [tag, factory] : options.element_classes)
    context->element_classes_[tag] = factory;
  context->link_origin_ = options.link_origin;
  if (!options.font_aliases.empty()) {
    auto conf = context->provider_->Read(options.font_aliases);
    if (!conf) {
      if (error) *error = "resource \"" + options.font_aliases + "\" is missing";
      return nullptr;
    }
    std::string why;
    if (!LoadFontAliases(*conf, &why)) {
      if (error) *error = options.font_aliases + ": " + why;
      return nullptr;
    }
  }
  if (!context->LoadUiDefinition(options.uidef, error)) return nullptr;
  return context;
}

bool UiContext::LoadUiDefinition(std::string_view name, std::string* error) {
  XmlSource uidef;
  if (!ReadXml(*provider_, name, &uidef, error)) return false;
  pugi::xml_node root = uidef.document().document_element();
  for (pugi::xml_node node : root.children()) {
    std::string_view tag = node.name();
    if (tag == "font") {
      std::string style;
      if (*node.attribute("face").value())
        style += std::string("face:") + node.attribute("face").value();
      // The comma goes in only after a face: size 12 alone gives "size:12", with face Arial it
      // gives "face:Arial,size:12".
      if (*node.attribute("size").value())
        style += std::string(style.empty() ? "" : ",") + "size:" + node.attribute("size").value();
      auto font = ParseFontStyle(style);
      if (!font) {
        if (error) *error = uidef.Where(node) + ": bad default font";
        return false;
      }
      default_font_ = *font;
    } else if (tag == "string" || tag == "color" || tag == "skin") {
      XmlSource table;
      if (!ReadXml(*provider_, node.attribute("src").value(), &table, error)) return false;
      pugi::xml_node table_root = table.document().document_element();
      if (tag == "skin") {
        if (!AddSkinNodes(table, error)) return false;
      } else {
        // The element's own name is the key: <ok value="Yes"/> stores "Yes" under "ok". A repeated
        // name replaces the earlier value, unlike a repeated skin, which is an error.
        for (pugi::xml_node item : table_root.children()) {
          std::string value = item.attribute("value").value();
          if (tag == "string") {
            strings_[item.name()] = value;
          } else {
            auto color = ParseColor(value);
            if (!color) {
              if (error) *error = table.Where(item) + ": bad colour \"" + value + "\"";
              return false;
            }
            colors_[item.name()] = *color;
          }
        }
      }
    } else if (tag == "style") {
      for (pugi::xml_node cls : node.children("class")) {
        StyleClass attributes;
        for (pugi::xml_attribute attr : cls.attributes()) {
          // "name" is the key of the class, not an attribute to hand on to elements.
          if (std::string_view(attr.name()) != "name")
            attributes.emplace_back(attr.name(), attr.value());
        }
        styles_[cls.attribute("name").value()] = std::move(attributes);
      }
    } else {
      if (error)
        *error = uidef.Where(node) + ": unknown UI definition entry <" + std::string(tag) + ">";
      return false;
    }
  }
  return true;
}

bool UiContext::AddSkins(std::string_view xml, std::string_view source, std::string* error) {
  XmlSource table;
  if (!table.Parse(std::string(xml), std::string(source), error)) return false;
  return AddSkinNodes(table, error);
}

// Adds skins one by one and stops at the first fault; those added before it stay in `skins_`.
// Shared by the UI definition's table and AddSkins, so a name must be unique across all tables of
// the context.
bool UiContext::AddSkinNodes(const XmlSource& table, std::string* error) {
  for (pugi::xml_node item : table.document().document_element().children()) {
    auto fail = [&](const std::string& why) {
      if (error) *error = table.Where(item) + ": " + why;
      return false;
    };
    auto factory = skin_classes_.find(item.name());
    if (factory == skin_classes_.end())
      return fail("unknown skin kind <" + std::string(item.name()) + ">");
    // Making the skin loads no image here; it gets a loader that goes through the cache. The raw
    // `this` holds because the context owns the skin.
    std::unique_ptr<Skin> skin =
        factory->second([this](std::string_view n) { return LoadImage(n); });
    std::string name = item.attribute("name").value();
    if (name.empty()) return fail("skin without a name");
    skin->set_name(name);
    for (pugi::xml_attribute attr : item.attributes()) {
      // Already taken above; passed on, it could be refused as an unknown attribute.
      if (std::string_view(attr.name()) == "name") continue;
      std::string why;
      if (!skin->SetAttribute(attr.name(), attr.value(), &why))
        return fail(std::string(attr.name()) + "=\"" + attr.value() + "\": " + why);
    }
    if (!skins_.emplace(name, std::move(skin)).second)
      return fail("skin \"" + name + "\" defined twice");
  }
  return true;
}

// The pointer stays the context's own. Map nodes do not move, so adding further skins leaves it
// valid.
Skin* UiContext::FindSkin(std::string_view name) const {
  auto it = skins_.find(name);
  return it == skins_.end() ? nullptr : it->second.get();
}

std::vector<std::string> UiContext::SkinNames() const {
  std::vector<std::string> names;
  for (const auto& [name, skin] : skins_) names.push_back(name);
  return names;
}

const StyleClass* UiContext::FindStyle(std::string_view name) const {
  auto it = styles_.find(name);
  return it == styles_.end() ? nullptr : &it->second;
}

std::optional<std::string> UiContext::FindString(std::string_view name) const {
  auto it = strings_.find(name);
  if (it == strings_.end()) return std::nullopt;
  return it->second;
}

std::optional<Color> UiContext::FindColor(std::string_view name) const {
  auto it = colors_.find(name);
  if (it == colors_.end()) return std::nullopt;
  return it->second;
}

std::optional<int> UiContext::NamedId(std::string_view name) const {
  auto it = named_ids_.find(name);
  if (it == named_ids_.end()) return std::nullopt;
  return it->second;
}

namespace {

// The image `name` of `provider`, decoded; null, with a line on stderr, when it does not
// decode, or is missing and not `optional`. Touches nothing else: any thread.
std::shared_ptr<Image> DecodeResourceImage(const ResourceProvider& provider, std::string_view name,
                                           bool optional) {
  // Animations are megabytes of compressed frames: read where the bundle keeps them.
  std::optional<std::string> copy;
  std::optional<std::string_view> bytes = ReadNamedResourceInPlace(provider, name);
  // The image may keep pointing at bytes held for the whole process. A string read below dies when
  // this function returns, so that case switches to kCopy.
  Image::Bytes keep = Image::Bytes::kLiveForever;
  if (!bytes) {
    copy = ReadNamedResource(provider, name);
    if (copy) bytes = *copy;
    keep = Image::Bytes::kCopy;
  }
  if (!bytes) {
    if (!optional)
      std::fprintf(stderr, "toolkit: image \"%.*s\" is missing\n", static_cast<int>(name.size()),
                   name.data());
    return nullptr;
  }
  std::string why;
  std::shared_ptr<Image> image = Image::Decode(*bytes, &why, keep);
  if (!image)
    std::fprintf(stderr, "toolkit: image \"%.*s\" does not decode: %s\n",
                 static_cast<int>(name.size()), name.data(), why.c_str());
  return image;
}

// The image `name` with its copies at 1.5 and twice the pixels ("png:x" -> "png:x@1.5x",
// "png:x@2x": image/x@1.5x.png, image/x@2x.png), each decoded only when first drawn on a screen
// it suits and possibly absent.
std::shared_ptr<Image> DecodeNamedImage(const std::shared_ptr<const ResourceProvider>& provider,
                                        std::string_view name) {
  std::shared_ptr<Image> image = DecodeResourceImage(*provider, name, false);
  if (image) {
    const std::pair<Image::Copy, const char*> copies[] = {{Image::Copy::kOneAndHalf, "@1.5x"},
                                                          {Image::Copy::kDouble, "@2x"}};
    for (const auto& [which, suffix] : copies) {
      // The closure runs later, perhaps after the context is gone, since callers share the image.
      // It therefore owns a reference to the provider and a full string, not the view `name`.
      image->SetCopy(which, [provider, copy_name = std::string(name) + suffix] {
        return DecodeResourceImage(*provider, copy_name, true);
      });
    }
  }
  return image;
}

}  // namespace

// A failed decode is cached as null too, so a missing image is read and reported once, not on
// every draw.
std::shared_ptr<Image> UiContext::LoadImage(std::string_view name) {
  auto it = images_.find(name);
  if (it != images_.end()) return it->second;
  // Only a name in the running batch waits, and then for the whole batch; any other is decoded
  // here at once. The second lookup is needed because TakePrefetched has just filled the map.
  if (std::find(prefetching_.begin(), prefetching_.end(), name) != prefetching_.end()) {
    TakePrefetched();
    it = images_.find(name);
    if (it != images_.end()) return it->second;
  }
  std::shared_ptr<Image> image = DecodeNamedImage(provider_, name);
  images_.emplace(std::string(name), image);
  return image;
}

void UiContext::PrefetchImages(std::vector<std::string> names) {
  // Taken first, so that the filter below also drops what the last batch has loaded.
  TakePrefetched();
  std::erase_if(names, [this](const std::string& name) { return images_.contains(name); });
  if (names.empty()) return;
  try {
    // The thread works on its own copies of the provider pointer and the names and touches no
    // member, so the maps need no lock. The explicit async policy rules out a deferred run, which
    // would decode only at get().
    prefetched_ = std::async(std::launch::async, [provider = provider_, names] {
      std::vector<std::pair<std::string, std::shared_ptr<Image>>> images;
      for (const std::string& name : names)
        images.emplace_back(name, DecodeNamedImage(provider, name));
      return images;
    });
  } catch (const std::system_error&) {
    return;  // no thread to be had: each image decodes when first drawn, as without a batch
  }
  // Set only once the thread has started; `names` can be moved from because the lambda holds a
  // copy.
  prefetching_ = std::move(names);
}

void UiContext::TakePrefetched() {
  // get() leaves the future invalid, so a second call returns here. A name listed twice in a batch
  // keeps its first image, as emplace does not overwrite.
  if (!prefetched_.valid()) return;
  for (auto& [name, image] : prefetched_.get()) images_.emplace(std::move(name), std::move(image));
  prefetching_.clear();
}

void UiContext::RegisterSkinClass(std::string kind, SkinFactory factory) {
  // Replaces a kind of the same name, built-in ones included; skins already made keep what their
  // old factory gave them.
  skin_classes_[std::move(kind)] = std::move(factory);
}

void UiContext::RegisterElementClass(std::string tag, ElementFactory factory) {
  element_classes_[std::move(tag)] = std::move(factory);
}

std::unique_ptr<Element> UiContext::CreateRegisteredElement(std::string_view tag) {
  auto it = element_classes_.find(tag);
  return it == element_classes_.end() ? nullptr : it->second(*this);
}

}  // namespace kivelo::toolkit
