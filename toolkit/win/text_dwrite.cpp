#include "toolkit/win/text_dwrite.h"

#include <dwrite.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/thread_checker.h"
#include "platform/utf.h"
#include "toolkit/win/d2d_canvas.h"

namespace kivelo::toolkit {
namespace {

using Microsoft::WRL::ComPtr;

// Faces tried after the configured ones: the Chinese faces of Windows, the host's CJK face
// under Wine, then Latin faces. Any family the system has comes last.
constexpr const char* kFallbackFamilies[] = {
    "Microsoft YaHei", "SimSun", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Segoe UI",
    "Tahoma",          "Arial",  "DejaVu Sans",         "Liberation Sans",
};
constexpr char16_t kEllipsis[] = u"\u2026";

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

struct FontState {
  ComPtr<IDWriteFactory> factory;
  ComPtr<IDWriteFontCollection> fonts;
  // Face (lower case) -> the alias file's families for it, in order of preference; the face
  // itself stands where fontconfig would try it (after <prefer>, before <accept>/<default>).
  std::map<std::string, std::vector<std::string>> aliases;
  // Fonts by "family|bold|italic", null when the system has no such family.
  std::map<std::string, ComPtr<IDWriteFont>> font_cache;
  platform::ThreadChecker owner{"text drawing (the UI thread's font state)"};
};

FontState& Storage() {
  static FontState state;
  return state;
}

FontState& State() {
  FontState& state = Storage();
  state.owner.Check();
  if (state.factory == nullptr) {
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                        reinterpret_cast<IUnknown**>(state.factory.GetAddressOf()));
    if (state.factory) state.factory->GetSystemFontCollection(state.fonts.GetAddressOf(), FALSE);
  }
  return state;
}

DWRITE_FONT_WEIGHT Weight(const FontStyle& font) {
  return font.bold.value_or(false) ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL;
}
DWRITE_FONT_STYLE Slant(const FontStyle& font) {
  return font.italic.value_or(false) ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL;
}

// The system's font of `family` closest to the style; null when it has no such family.
IDWriteFont* FontOf(const std::string& family, const FontStyle& style) {
  FontState& state = State();
  if (state.fonts == nullptr) return nullptr;
  const std::string key =
      Lower(family) + "|" + std::to_string(Weight(style)) + "|" + std::to_string(Slant(style));
  auto found = state.font_cache.find(key);
  if (found != state.font_cache.end()) return found->second.Get();
  ComPtr<IDWriteFont> font;
  UINT32 index = 0;
  BOOL exists = FALSE;
  const std::u16string name = platform::ToUtf16(family);
  if (SUCCEEDED(state.fonts->FindFamilyName(Wide(name), &index, &exists)) && exists) {
    ComPtr<IDWriteFontFamily> fonts_of_family;
    if (SUCCEEDED(state.fonts->GetFontFamily(index, fonts_of_family.GetAddressOf())))
      fonts_of_family->GetFirstMatchingFont(Weight(style), DWRITE_FONT_STRETCH_NORMAL, Slant(style),
                                            font.GetAddressOf());
  }
  return state.font_cache.emplace(key, std::move(font)).first->second.Get();
}

// Every family the alias file names, then the fixed fallbacks: where a missing character is
// looked for.
std::vector<std::string> FallbackOrder() {
  std::vector<std::string> order;
  for (const auto& [face, families] : State().aliases) {
    for (const std::string& family : families) {
      if (std::find(order.begin(), order.end(), family) == order.end()) order.push_back(family);
    }
  }
  for (const char* family : kFallbackFamilies) order.emplace_back(family);
  return order;
}

// The first family the system has, of those the face stands for.
std::string ResolveFamily(const FontStyle& style) {
  FontState& state = State();
  const std::string face = style.face.value_or("sans-serif");
  std::vector<std::string> candidates;
  auto alias = state.aliases.find(Lower(face));
  if (alias != state.aliases.end()) candidates = alias->second;
  if (std::find(candidates.begin(), candidates.end(), face) == candidates.end())
    candidates.push_back(face);
  for (const std::string& family : FallbackOrder()) candidates.push_back(family);
  for (const std::string& family : candidates) {
    if (FontOf(family, style) != nullptr) return family;
  }
  // No family of any list: the system's first, rather than a layout that draws nothing.
  if (state.fonts && state.fonts->GetFontFamilyCount() > 0) {
    ComPtr<IDWriteFontFamily> first;
    ComPtr<IDWriteLocalizedStrings> names;
    UINT32 length = 0;
    if (SUCCEEDED(state.fonts->GetFontFamily(0, first.GetAddressOf())) &&
        SUCCEEDED(first->GetFamilyNames(names.GetAddressOf())) &&
        SUCCEEDED(names->GetStringLength(0, &length))) {
      std::u16string name(length + 1, u'\0');
      if (SUCCEEDED(names->GetString(0, reinterpret_cast<wchar_t*>(name.data()), length + 1))) {
        name.resize(length);
        return platform::ToUtf8(name);
      }
    }
  }
  return face;
}

// Gives each run of characters the resolved family lacks a family that has them.
void FillMissingCharacters(IDWriteTextLayout* layout, const std::u16string& text,
                           const std::string& family, const FontStyle& style) {
  IDWriteFont* primary = FontOf(family, style);
  if (primary == nullptr) return;
  std::vector<std::string> order;  // made on the first missing character only
  std::string run_family;
  UINT32 run_start = 0;
  auto end_run = [&](UINT32 end) {
    if (!run_family.empty() && end > run_start) {
      const std::u16string name = platform::ToUtf16(run_family);
      layout->SetFontFamilyName(Wide(name), {run_start, end - run_start});
    }
    run_family.clear();
  };
  for (UINT32 i = 0; i < text.size();) {
    char32_t c = text[i];
    UINT32 units = 1;
    if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size() && text[i + 1] >= 0xdc00 &&
        text[i + 1] < 0xe000) {
      c = 0x10000 + ((c - 0xd800) << 10) + (text[i + 1] - 0xdc00);
      units = 2;
    }
    BOOL has = TRUE;
    std::string wanted;
    if (c >= 0x20 && SUCCEEDED(primary->HasCharacter(c, &has)) && !has) {
      if (order.empty()) order = FallbackOrder();
      for (const std::string& candidate : order) {
        IDWriteFont* font = FontOf(candidate, style);
        BOOL other = FALSE;
        if (font != nullptr && SUCCEEDED(font->HasCharacter(c, &other)) && other) {
          wanted = candidate;
          break;
        }
      }
    }
    if (wanted != run_family) {
      end_run(i);
      run_family = wanted;
      run_start = i;
    }
    i += units;
  }
  end_run(static_cast<UINT32>(text.size()));
}

// A layout of `text`; `max_width` <= 0: one unbounded line.
ComPtr<IDWriteTextLayout> MakeLayout(const std::u16string& text, const TextStyle& style,
                                     float max_width) {
  FontState& state = State();
  if (state.factory == nullptr) return nullptr;
  const std::string family = ResolveFamily(style.font);
  const std::u16string family16 = platform::ToUtf16(family);
  const float size = static_cast<float>(style.font.size.value_or(12));
  ComPtr<IDWriteTextFormat> format;
  if (FAILED(state.factory->CreateTextFormat(Wide(family16), state.fonts.Get(), Weight(style.font),
                                             Slant(style.font), DWRITE_FONT_STRETCH_NORMAL, size,
                                             L"zh-cn", format.GetAddressOf())))
    return nullptr;
  const bool wrap = style.multi_line && max_width > 0;
  format->SetWordWrapping(wrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
  ComPtr<IDWriteTextLayout> layout;
  if (FAILED(state.factory->CreateTextLayout(Wide(text), static_cast<UINT32>(text.size()),
                                             format.Get(), wrap ? max_width : 1.0e6f, 1.0e6f,
                                             layout.GetAddressOf())))
    return nullptr;
  FillMissingCharacters(layout.Get(), text, family, style.font);
  const DWRITE_TEXT_RANGE all{0, static_cast<UINT32>(text.size())};
  if (style.font.underline.value_or(false)) layout->SetUnderline(TRUE, all);
  if (wrap && style.line_spacing != 0) {
    // The extra pixels go below each line: a uniform line height of the font's own plus them.
    IDWriteFont* font = FontOf(family, style.font);
    if (font != nullptr) {
      DWRITE_FONT_METRICS metrics;
      font->GetMetrics(&metrics);
      const float em = size / metrics.designUnitsPerEm;
      const float height = (metrics.ascent + metrics.descent + metrics.lineGap) * em;
      layout->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM,
                             height + static_cast<float>(style.line_spacing), metrics.ascent * em);
    }
  }
  return layout;
}

// The pixel size a layout takes (its last line's extra spacing left out).
Size LayoutSize(IDWriteTextLayout* layout, const TextStyle& style) {
  DWRITE_TEXT_METRICS metrics{};
  if (layout == nullptr || FAILED(layout->GetMetrics(&metrics))) return {};
  float height = metrics.height;
  if (style.multi_line && style.line_spacing != 0 && metrics.lineCount > 0)
    height -= static_cast<float>(style.line_spacing);
  return {static_cast<int>(std::ceil(metrics.widthIncludingTrailingWhitespace - 0.01f)),
          static_cast<int>(std::ceil(std::max(height, 0.0f) - 0.01f))};
}

int WidthOf(const std::u16string& text, const TextStyle& style) {
  return LayoutSize(MakeLayout(text, style, 0).Get(), style).width;
}

// Where a cut may fall: the start of each character (a surrogate pair is one).
std::vector<size_t> CharacterStarts(const std::u16string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0xdc00 && text[i] < 0xe000 && i > 0) continue;
    starts.push_back(i);
  }
  starts.push_back(text.size());
  return starts;
}

// `text` cut to fit `width` with "…" at its end or in its middle; the text itself when it fits.
std::u16string Elide(const std::u16string& text, const TextStyle& style, int width) {
  if (WidthOf(text, style) <= width) return text;
  const std::vector<size_t> starts = CharacterStarts(text);
  const size_t count = starts.size() - 1;  // characters
  auto cut = [&](size_t keep) {
    if (!style.elide_middle) return text.substr(0, starts[keep]) + kEllipsis;
    const size_t head = (keep + 1) / 2;
    const size_t tail = keep - head;
    return text.substr(0, starts[head]) + kEllipsis + text.substr(starts[count - tail]);
  };
  // The most characters kept with the cut still fitting (widths grow with what is kept).
  size_t low = 0, high = count;
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (WidthOf(cut(mid), style) <= width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return cut(low);
}

}  // namespace

bool LoadFontAliases(std::string_view conf_xml, std::string* error) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(conf_xml.data(), conf_xml.size());
  pugi::xml_node root = doc.child("fontconfig");
  if (!parsed || !root) {
    if (error)
      *error = std::string("the font alias file does not parse: ") +
               (parsed ? "no <fontconfig> element" : parsed.description());
    return false;
  }
  std::map<std::string, std::vector<std::string>> aliases;
  for (pugi::xml_node alias : root.children("alias")) {
    const std::string face = alias.child("family").text().as_string();
    if (face.empty()) continue;
    std::vector<std::string>& families = aliases[Lower(face)];
    for (const char* part : {"prefer", "accept", "default"}) {
      if (std::string_view(part) != "prefer") families.push_back(face);
      for (pugi::xml_node family : alias.child(part).children("family"))
        families.emplace_back(family.text().as_string());
    }
    // The face stands after the preferred families only once.
    std::vector<std::string> unique;
    for (std::string& family : families) {
      if (std::find(unique.begin(), unique.end(), family) == unique.end())
        unique.push_back(std::move(family));
    }
    families = std::move(unique);
  }
  State().aliases = std::move(aliases);
  return true;
}

std::string ResolvedFontFamily(const FontStyle& font) { return ResolveFamily(font); }

void HandOverTextState() { Storage().owner.Detach(); }

Size MeasureText(std::string_view text, const TextStyle& style, int width) {
  if (text.empty()) {
    // An empty text still has the height of one line, so content-sized labels keep their
    // place while they wait for a text.
    return {0, LayoutSize(MakeLayout(u" ", style, 0).Get(), style).height};
  }
  const std::u16string text16 = platform::ToUtf16(text);
  return LayoutSize(
      MakeLayout(text16, style, style.multi_line ? static_cast<float>(width) : 0).Get(), style);
}

void DrawDWriteText(D2dCanvas& canvas, const Rect& device_box, std::string_view text,
                    const TextStyle& style) {
  std::u16string text16 = platform::ToUtf16(text);
  ComPtr<IDWriteTextLayout> layout;
  int x = device_box.left;
  if (style.multi_line) {
    layout = MakeLayout(text16, style, static_cast<float>(device_box.width()));
    if (layout)
      layout->SetTextAlignment(style.align == HAlign::kCenter  ? DWRITE_TEXT_ALIGNMENT_CENTER
                               : style.align == HAlign::kRight ? DWRITE_TEXT_ALIGNMENT_TRAILING
                                                               : DWRITE_TEXT_ALIGNMENT_LEADING);
  } else {
    if (style.ellipsis) text16 = Elide(text16, style, device_box.width());
    layout = MakeLayout(text16, style, 0);
  }
  if (layout == nullptr) return;
  const Size size = LayoutSize(layout.Get(), style);
  if (!style.multi_line) {
    // One line: aligned by hand (a text wider than its box overflows evenly when centred).
    if (style.align == HAlign::kCenter) x += (device_box.width() - size.width) / 2;
    if (style.align == HAlign::kRight) x += device_box.width() - size.width;
  }
  int y = device_box.top;
  if (style.valign == VAlign::kMiddle) y += (device_box.height() - size.height) / 2;
  if (style.valign == VAlign::kBottom) y += device_box.height() - size.height;
  if (style.multi_line) layout->SetMaxWidth(static_cast<float>(device_box.width()));
  ID2D1RenderTarget* target = canvas.Target();
  target->DrawTextLayout(D2D1::Point2F(static_cast<float>(x), static_cast<float>(y)), layout.Get(),
                         canvas.Brush(style.color), D2D1_DRAW_TEXT_OPTIONS_NONE);
}

}  // namespace kivelo::toolkit
