#include "toolkit/gtk/text_pango.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <future>
#include <memory>
#include <set>
#include <string>

#include "platform/thread_checker.h"

namespace kivelo::toolkit {
namespace {

using ConfigPtr = std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)>;

struct FontState {
  PangoFontMap* font_map = nullptr;
  PangoContext* context = nullptr;
  // Alias files being added to fontconfig's configuration (LoadFontAliases), and those added.
  std::future<void> pending;
  std::set<std::string, std::less<>> aliases;
  platform::ThreadChecker owner{"text drawing (the UI thread's font state)"};
};

FontState& Storage() {
  static FontState state;
  return state;
}

// The calling (UI) thread's state, its font map not made yet.
FontState& OwnState() {
  FontState& state = Storage();
  state.owner.Check();
  return state;
}

// The state ready for text: the aliases being added are waited for, the font map made.
FontState& State() {
  FontState& state = OwnState();
  if (state.pending.valid()) {
    state.pending.get();
    if (state.font_map != nullptr) {
      pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(state.font_map));
      pango_context_changed(state.context);
    }
  }
  if (state.font_map == nullptr) {
    // Made only now: making a font map starts pango's own loading of fontconfig's
    // configuration, which would otherwise run beside the one above, twice the work.
    state.font_map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    state.context = pango_font_map_create_context(state.font_map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(state.context, options);
    cairo_font_options_destroy(options);
  }
  return state;
}

using DescriptionPtr =
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;

DescriptionPtr Describe(const FontStyle& font) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.face.value_or("sans-serif").c_str());
  pango_font_description_set_absolute_size(desc, font.size.value_or(12) * PANGO_SCALE);
  pango_font_description_set_weight(
      desc, font.bold.value_or(false) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      desc, font.italic.value_or(false) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return DescriptionPtr(desc, pango_font_description_free);
}

using LayoutPtr = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

LayoutPtr MakeLayout(std::string_view text, const TextStyle& style, int width) {
  PangoLayout* layout = pango_layout_new(State().context);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  pango_layout_set_font_description(layout, Describe(style.font).get());
  if (style.font.underline.value_or(false)) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  if (width > 0) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    if (style.multi_line) {
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      pango_layout_set_spacing(layout, style.line_spacing * PANGO_SCALE);
    } else {
      // One line: without ellipsis the text is clipped at the box, as a single-line label is.
      pango_layout_set_ellipsize(layout, !style.ellipsis      ? PANGO_ELLIPSIZE_NONE
                                         : style.elide_middle ? PANGO_ELLIPSIZE_MIDDLE
                                                              : PANGO_ELLIPSIZE_END);
      pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
      pango_layout_set_single_paragraph_mode(layout, TRUE);
      if (!style.ellipsis) pango_layout_set_width(layout, -1);
    }
  }
  return LayoutPtr(layout, g_object_unref);
}

}  // namespace

bool LoadFontAliases(std::string_view conf_xml, std::string* error) {
  FontState& state = OwnState();
  // The file alone is checked here, so a fault is told at once; fontconfig's configuration (the
  // system's files and font caches, tens of milliseconds) is loaded on a thread of its own while
  // the window is made, the aliases added to it, and the first text drawn or measured waits for
  // that.
  auto parse = [text = std::string(conf_xml)](FcConfig* config) {
    return config != nullptr && FcConfigParseAndLoadFromMemory(
                                    config, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue);
  };
  ConfigPtr check(FcConfigCreate(), FcConfigDestroy);
  if (!parse(check.get())) {
    if (error) *error = "the font alias file does not parse";
    return false;
  }
  if (state.aliases.contains(conf_xml)) return true;
  state.aliases.emplace(conf_xml);
  if (state.pending.valid()) state.pending.get();  // one change of the configuration at a time
  state.pending = std::async(std::launch::async, [parse] {
    // fontconfig's own configuration, the one GTK's text uses too: loaded once for the process.
    // Aliases only add rules: the faces they name are found like any other.
    FcInit();
    ConfigPtr current(FcConfigReference(nullptr), FcConfigDestroy);
    parse(current.get());
  });
  return true;
}

void HandOverTextState() { Storage().owner.Detach(); }

PangoFontMap* ToolkitFontMap() { return State().font_map; }

std::string ResolvedFontFamily(const FontStyle& font) {
  FontState& state = State();
  PangoFont* loaded = pango_font_map_load_font(state.font_map, state.context, Describe(font).get());
  if (loaded == nullptr) return {};
  PangoFontDescription* desc = pango_font_describe(loaded);
  std::string family =
      pango_font_description_get_family(desc) ? pango_font_description_get_family(desc) : "";
  pango_font_description_free(desc);
  g_object_unref(loaded);
  return family;
}

void DrawPangoText(cairo_t* cr, const Rect& box, std::string_view text, const TextStyle& style) {
  if (text.empty() || box.empty() || style.color.a == 0) return;
  bool bounded = style.multi_line || style.ellipsis || style.align != HAlign::kLeft;
  LayoutPtr layout = MakeLayout(text, style, bounded ? box.width() : 0);
  pango_layout_set_alignment(layout.get(), style.align == HAlign::kCenter  ? PANGO_ALIGN_CENTER
                                           : style.align == HAlign::kRight ? PANGO_ALIGN_RIGHT
                                                                           : PANGO_ALIGN_LEFT);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  int x = box.left;
  if (pango_layout_get_width(layout.get()) < 0) {
    // Unbounded single line: align by hand.
    if (style.align == HAlign::kCenter) x += (box.width() - logical.width) / 2;
    if (style.align == HAlign::kRight) x += box.width() - logical.width;
  }
  int y = box.top;
  if (style.valign == VAlign::kMiddle) y += (box.height() - logical.height) / 2;
  if (style.valign == VAlign::kBottom) y += box.height() - logical.height;

  cairo_save(cr);
  cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
  cairo_clip(cr);
  cairo_set_source_rgba(cr, style.color.r / 255.0, style.color.g / 255.0, style.color.b / 255.0,
                        style.color.a / 255.0);
  cairo_move_to(cr, x, y);
  PangoContext* context = State().context;
  pango_cairo_update_context(cr, context);
  pango_layout_context_changed(layout.get());
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
}

Size MeasureText(std::string_view text, const TextStyle& style, int width) {
  if (text.empty()) {
    // An empty text still has the height of one line, so content-sized labels keep their
    // place while they wait for a text.
    LayoutPtr probe = MakeLayout(" ", style, 0);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(probe.get(), nullptr, &logical);
    return {0, logical.height};
  }
  LayoutPtr layout = MakeLayout(text, style, style.multi_line ? width : 0);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  return {logical.width, logical.height};
}

}  // namespace kivelo::toolkit
