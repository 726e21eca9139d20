// Attribute tables of elements and skins: one line per attribute, naming the value's type and
// where it goes. The type parses the value and makes the error text from the attribute's name
// ("visible must be 0 or 1"), so every attribute of a type is checked and worded alike.
//
//   static const AttrTable<Edit> kTable = {
//       BoolAttr("readOnly", &Edit::read_only_),
//       IntAttr("lineSpacing", &Edit::SetLineSpacing),
//       EnumAttr<HAlign>("align", &Edit::align_, {{"left", HAlign::kLeft}, ...}),
//   };
//
// A target is a data member, a member function taking the value, or a callable (T&, value).
// An attribute that fits no type is a plain AttrEntry with its own setter. The typed entries
// fit the table of any class whose members they name.
#pragma once

#include <climits>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/attr_parse.h"
#include "toolkit/color.h"
#include "toolkit/skin.h"
#include "toolkit/ui_context.h"

namespace kivelo::toolkit {

// Sets the attribute on the object from the raw value; false with the reason in `why` (which
// may be null) for a value it cannot take, leaving the object as it was.
template <typename T>
using AttrSetter = std::function<bool(T&, std::string_view value, std::string* why)>;

template <typename T>
struct AttrEntry {
  std::string_view name;
  AttrSetter<T> set;
};

// A typed entry, not yet bound to a class: becomes the AttrEntry of the table it is listed in.
template <typename F>
struct AttrSpec {
  std::string_view name;
  F set;  // bool(auto& object, std::string_view value, std::string* why)
  template <typename T>
  operator AttrEntry<T>() const {
    return {name, set};
  }
};

template <typename T>
class AttrTable {
 public:
  AttrTable(std::initializer_list<AttrEntry<T>> entries) {
    for (const AttrEntry<T>& e : entries) setters_.emplace(e.name, e.set);
  }
  // Null when the table has no attribute of that name.
  const AttrSetter<T>* Find(std::string_view name) const {
    auto it = setters_.find(name);
    return it == setters_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<std::string_view, AttrSetter<T>> setters_;
};

// For setters of their own: puts the reason in `why` (when not null) and returns false.
inline bool RejectValue(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

namespace attr_internal {

inline std::string MustBe(std::string_view name, std::string_view what) {
  return std::string(name) + " must be " + std::string(what);
}

// Stores a parsed value through a data member, a member function or a callable.
template <typename T, typename Target, typename V>
void Store(T& object, const Target& target, V&& value) {
  if constexpr (std::is_member_object_pointer_v<Target>)
    object.*target = std::forward<V>(value);
  else
    std::invoke(target, object, std::forward<V>(value));
}

// An attribute whose value `parse` turns into an optional; `what` completes "<name> must be".
template <typename Parse, typename Target>
auto Parsed(std::string_view name, Parse parse, Target target, const std::string& what) {
  return AttrSpec{name, [=](auto& object, std::string_view value, std::string* why) {
                    auto parsed = parse(value);
                    if (!parsed) return RejectValue(why, MustBe(name, what));
                    Store(object, target, std::move(*parsed));
                    return true;
                  }};
}

}  // namespace attr_internal

// "1"/"0", "true"/"false".
template <typename Target>
auto BoolAttr(std::string_view name, Target target) {
  return attr_internal::Parsed(name, ParseBool, target, "0 or 1");
}

// A whole number no less than `min`; `what` overrides the wording of the error text.
template <typename Target>
auto IntAttr(std::string_view name, Target target, int min = INT_MIN, std::string what = "") {
  if (what.empty()) what = min >= 1 ? "a positive number" : "a number";
  auto parse = [min](std::string_view value) {
    auto n = ParseInt(value);
    return n && *n >= min ? n : std::nullopt;
  };
  return attr_internal::Parsed(name, parse, target, what);
}

// A colour (color.h), or "@color/name" of the UI definition's colour table.
template <typename Target>
auto ColorAttr(std::string_view name, Target target) {
  return AttrSpec{name, [=](auto& object, std::string_view value, std::string* why) {
                    std::optional<Color> color;
                    if (value.starts_with("@color/"))
                      color = object.context() ? object.context()->FindColor(value.substr(7))
                                               : std::nullopt;
                    else
                      color = ParseColor(value);
                    if (!color) return RejectValue(why, attr_internal::MustBe(name, "a colour"));
                    attr_internal::Store(object, target, *color);
                    return true;
                  }};
}

// One of the words of `values`; the error text lists them in order.
template <typename E, typename Target>
auto EnumAttr(std::string_view name, Target target,
              std::initializer_list<std::pair<std::string_view, E>> values) {
  std::vector<std::pair<std::string_view, E>> words(values);
  std::string what;
  for (size_t i = 0; i < words.size(); ++i)
    what += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + std::string(words[i].first);
  auto parse = [words](std::string_view value) -> std::optional<E> {
    for (const auto& [word, e] : words) {
      if (word == value) return e;
    }
    return std::nullopt;
  };
  return attr_internal::Parsed(name, parse, target, what);
}

// A skin of the skin table by name. `as` turns it into what the target takes, or null when it
// is not of the kind the attribute needs (`kind` completes "<name> must be").
template <typename Target, typename As>
auto SkinAttr(std::string_view name, Target target, As as, std::string kind) {
  return AttrSpec{name, [=](auto& object, std::string_view value, std::string* why) {
                    Skin* skin = object.context() ? object.context()->FindSkin(value) : nullptr;
                    if (!skin)
                      return RejectValue(why, "unknown skin \"" + std::string(value) + "\"");
                    auto* converted = as(skin);
                    if (!converted) return RejectValue(why, attr_internal::MustBe(name, kind));
                    attr_internal::Store(object, target, converted);
                    return true;
                  }};
}

template <typename Target>
auto SkinAttr(std::string_view name, Target target) {
  return SkinAttr(
      name, target, [](Skin* skin) { return skin; }, "a skin");
}

// A skin of the skin table that draws a scroll bar (ScrollBarSkin).
template <typename Target>
auto ScrollBarAttr(std::string_view name, Target target) {
  return SkinAttr(
      name, target, [](Skin* skin) { return skin->AsScrollBar(); }, "a scroll-bar skin");
}

// Any text, as written (UTF-8).
template <typename Target>
auto TextAttr(std::string_view name, Target target) {
  return AttrSpec{name, [=](auto& object, std::string_view value, std::string*) {
                    attr_internal::Store(object, target, std::string(value));
                    return true;
                  }};
}

// Four amounts of a rectangle's sides: "a" (all), "x,y" or "left,top,right,bottom".
template <typename Target>
auto RectAttr(std::string_view name, Target target) {
  return attr_internal::Parsed(name, ParseMargin, target, "1, 2 or 4 amounts");
}

// A value of the layout dialect's own syntax (pos, size, font): `parse` returns an optional,
// `what` completes "<name> must be".
template <typename Parse, typename Target>
auto ParsedAttr(std::string_view name, Parse parse, Target target, std::string what) {
  return attr_internal::Parsed(name, parse, target, std::move(what));
}

// Taken and kept (GetAttribute), without effect here.
inline auto IgnoredAttr(std::string_view name) {
  return AttrSpec{name, [](auto&, std::string_view, std::string*) { return true; }};
}

}  // namespace kivelo::toolkit
