/*
 * Builds an element tree from a layout, then serves it: pointer input, drawing, redraw requests
 * and clicks. Build does the work that any thread may do and queues the elements; Start then runs
 * their OnCreated hooks on the owning thread, straight from Load or later from Loading::Finish.
 * The pointer methods clear needs_redraw_, pass the event to the elements and report the flag,
 * which Invalidate sets when something changes on the way. hovered_ and pressed_ carry the
 * pointer's state from one event to the next. Clicks return from the elements through RouteCommand
 * to the host's handlers.
 */
#include "toolkit/ui_window.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/process.h"
#include "platform/utf.h"
#include "toolkit/attr_table.h"
#include "toolkit/canvas.h"
#include "toolkit/layout_loader.h"
#include "toolkit/text_renderer.h"

namespace kivelo::toolkit {
namespace {

// The <SOUI> element's attributes, typed as the elements' are.
const AttrTable<WindowAttributes>& WindowAttributeTable() {
  using W = WindowAttributes;
  // Built on the first call, whichever thread makes it: C++ guards the initialization of a local
  // static, and Build may run on a loading thread.
  static const AttrTable<W> kTable = {
      TextAttr("name", &W::name),
      TextAttr("title", &W::title),
      IntAttr("width", &W::width, 1),
      IntAttr("height", &W::height, 1),
      RectAttr("margin", &W::margin),
      BoolAttr("resizable", &W::resizable),
      BoolAttr("appWnd", &W::app_window),
      BoolAttr("translucent", &W::translucent),
      TextAttr("wndType", &W::window_type),
      TextAttr("smallIcon", &W::small_icon),
      TextAttr("bigIcon", &W::big_icon),
      // Kept only for the host or for information.
      IgnoredAttr("frameSize"),
      IgnoredAttr("minSize"),
      IgnoredAttr("trCtx"),
  };
  return kTable;
}

}  // namespace

UiWindow::UiWindow(UiContext& context) : context_(context) {}

// Destroying alive_ expires the weak_ptrs that OnMouseDown and OnMouseUp hold across element
// callbacks; they test that expiry, not the value set here.
UiWindow::~UiWindow() { *alive_ = false; }

std::unique_ptr<UiWindow> UiWindow::Load(UiContext& context, std::string_view layout_name,
                                         std::string* error) {
  std::vector<Element*> created;
  std::unique_ptr<UiWindow> window = Build(context, layout_name, &created, error);
  // The list is usable only together with a window: after a failure in Build the elements it names
  // are gone with their tree.
  if (window) window->Start(created);
  return window;
}

UiWindow::Loading UiWindow::LoadInBackground(UiContext& context, std::string layout_name) {
  // The context is captured by reference and has to outlive the loading; the name is moved in,
  // because this function's parameter is gone while the thread still runs.
  auto load = [&context, name = std::move(layout_name)] {
    // The text state is the loading thread's until Finish hands it back.
    HandOverTextState();
    Loading::Result result;
    result.window = Build(context, name, &result.created, &result.error);
    return result;
  };
  try {
    return Loading(std::async(std::launch::async, load));
  } catch (const std::system_error&) {
    // std::async throws system_error when no thread can be started. It was given a copy of load,
    // so the original is intact and can run here. Its result goes into a future that is ready at
    // once, and Finish needs no second path.
    std::promise<Loading::Result> done;
    done.set_value(load());
    return Loading(done.get_future());
  }
}

UiWindow::Loading& UiWindow::Loading::operator=(Loading&& other) noexcept {
  if (this != &other) {
    // Replacing the future alone would leave the text state with the loading thread; Take waits
    // and also hands it back.
    if (started()) Take();
    result_ = std::move(other.result_);
  }
  return *this;
}

UiWindow::Loading::~Loading() {
  // A Loading that was finished, moved from or never started has no valid future, so there is
  // nothing to wait for.
  if (started()) Take();
}

UiWindow::Loading::Result UiWindow::Loading::Take() {
  // Blocks until the thread is done, and only then may the text state change hands. It also leaves
  // result_ invalid, so started() turns false and a second Finish reports an error.
  Result result = result_.get();
  HandOverTextState();
  // The window was made on the loading thread; it is the caller's from now on.
  if (result.window) result.window->owner_.Detach();
  return result;
}

std::unique_ptr<UiWindow> UiWindow::Loading::Finish(std::string* error) {
  if (!started()) {
    if (error) *error = "no window is being loaded";
    return nullptr;
  }
  Result result = Take();
  if (!result.window) {
    if (error) *error = std::move(result.error);
    return nullptr;
  }
  result.window->Start(result.created);
  return std::move(result.window);
}

void UiWindow::Start(const std::vector<Element*>& created) {
  CheckThread();
  for (Element* element : created) element->OnCreated();
  // The layout pass and the hooks may have set the flag; a new window starts with no redraw
  // pending.
  needs_redraw_ = false;
}

std::unique_ptr<UiWindow> UiWindow::Build(UiContext& context, std::string_view layout_name,
                                          std::vector<Element*>* created, std::string* error) {
  auto source = ReadLayout(context, layout_name, error);
  if (!source) return nullptr;
  // Gives back nullptr so that a check can end with "return fail(...)". The message is the node's
  // place in the source, then the reason.
  auto fail = [&](const pugi::xml_node& node, const std::string& why) {
    if (error) *error = source->Where(node) + ": " + why;
    return nullptr;
  };
  pugi::xml_node top = source->document().document_element();
  if (std::string_view(top.name()) != "SOUI")
    return fail(top, "a window layout's root must be <SOUI>");

  std::unique_ptr<UiWindow> window(new UiWindow(context));
  for (pugi::xml_attribute attr : top.attributes()) {
    const AttrSetter<WindowAttributes>* setter = WindowAttributeTable().Find(attr.name());
    if (!setter) return fail(top, "unknown window attribute \"" + std::string(attr.name()) + "\"");
    if (std::string why; !(*setter)(window->attributes_, attr.value(), &why))
      return fail(top, std::string(attr.name()) + "=\"" + attr.value() + "\": " + why);
    window->attributes_.all.emplace(attr.name(), attr.value());
  }
  // Both start at 0, so a layout that leaves one of them out also ends here.
  if (window->attributes_.width <= 0 || window->attributes_.height <= 0)
    return fail(top, "a window needs a width and a height");

  // The scope below points into this map, so it must live until BuildChildren has returned. A
  // class name written twice keeps the later attributes.
  std::map<std::string, StyleClass, std::less<>> local_styles;
  for (pugi::xml_node cls : top.child("style").children("class")) {
    StyleClass attributes;
    for (pugi::xml_attribute attr : cls.attributes()) {
      if (std::string_view(attr.name()) != "name")
        attributes.emplace_back(attr.name(), attr.value());
    }
    local_styles[cls.attribute("name").value()] = std::move(attributes);
  }
  pugi::xml_node root_node = top.child("root");
  if (!root_node) return fail(top, "a window layout needs a <root> element");
  // Only element nodes are judged, so comments or text between the parts do no harm.
  for (pugi::xml_node child : top.children()) {
    std::string_view tag = child.name();
    if (child.type() == pugi::node_element && tag != "root" && tag != "style")
      return fail(child, "unknown window part <" + std::string(tag) + ">");
  }

  LoadScope scope{context, source, &local_styles, 0, created};
  window->root_ = std::make_unique<Element>(&context);
  if (!ApplyNodeAttributes(*window->root_, root_node, scope, error)) return nullptr;
  if (!BuildChildren(*window->root_, root_node, scope, error)) return nullptr;
  // Queued after whatever BuildChildren has queued, so the root's OnCreated hook runs last.
  created->push_back(window->root_.get());
  window->root_->owner_window_ = window.get();
  // Places the root over the window's width and height, so it has to follow the attribute checks
  // and the building of the tree.
  window->Relayout();
  return window;
}

Element* UiWindow::FindByName(std::string_view name) const {
  if (root_->name() == name) return root_.get();
  return root_->FindChildByName(name);
}

Element* UiWindow::FindById(int id) const {
  if (root_->id() == id) return root_.get();
  return root_->FindChildById(id);
}

void UiWindow::ReportNotFound(std::string_view name, const char* kind) const {
  int status = 0;
  // The result is malloc's, hence the free below, which also accepts null. When demangling fails,
  // the raw type name is printed. The looked-up name is a view without a sure terminator, so it is
  // printed with its length.
  char* readable = abi::__cxa_demangle(kind, nullptr, nullptr, &status);
  std::fprintf(stderr, "toolkit: window \"%s\" has no %s named \"%.*s\"\n",
               attributes_.name.c_str(), status == 0 && readable ? readable : kind,
               static_cast<int>(name.size()), name.data());
  std::free(readable);
}

void UiWindow::Relayout() {
  CheckThread();
  // Content-sized elements measured during layout may ask again; one pass does it all.
  if (in_layout_) return;
  in_layout_ = true;
  root_->PlaceAt({0, 0, attributes_.width, attributes_.height});
  in_layout_ = false;
  // Any element may have moved, so the whole window is invalidated, not just a part.
  Invalidate({0, 0, attributes_.width, attributes_.height});
}

void UiWindow::Render(Canvas& canvas, const Rect& dirty) const {
  CheckThread();
  // Set before anything is drawn and held to the end of the method, so elements that cross the
  // edge of `dirty` leave the pixels outside it alone.
  ScopedClip clip(canvas, dirty);
  canvas.Clear(dirty);
  root_->Draw(canvas);
}

Bitmap UiWindow::RenderToBitmap(double scale) const {
  std::unique_ptr<BitmapCanvas> canvas = CreateBitmapCanvas(size(), scale);
  if (!canvas) return {};
  // The rectangle stays in window units whatever the scale: a 400x300 window at scale 1.5 is still
  // drawn as 0, 0, 400, 300.
  Render(*canvas, {0, 0, attributes_.width, attributes_.height});
  return canvas->Pixels();
}

bool UiWindow::SaveAsPng(const std::string& path, std::string* error) const {
  Bitmap bitmap = RenderToBitmap();
  if (bitmap.empty()) {
    if (error) *error = path + ": the window has no pixels to write";
    return false;
  }
  return WritePng(bitmap, path, error);
}

void UiWindow::SetHovered(Element* element) {
  if (element == hovered_) {
    // Hiding cleared the bit while the pointer stayed: set it again.
    if (element && !(element->state() & kStateHover)) element->SetMouseState(kStateHover, true);
    return;
  }
  // The old element loses the bit before the new one gets it. Either may be null: the pointer came
  // from, or went to, a place with no element.
  if (hovered_) hovered_->SetMouseState(kStateHover, false);
  hovered_ = element;
  if (hovered_) hovered_->SetMouseState(kStateHover, true);
}

bool UiWindow::OnMouseMove(int x, int y) {
  CheckThread();
  // Cleared first, so that the return value speaks for this event alone.
  needs_redraw_ = false;
  Element* hit = HitTest(x, y);
  if (pressed_) {
    // The pressed element gets drags wherever the pointer is, so a drag goes on past its edge.
    pressed_->OnMouseDrag(x, y);
    // The pressed look follows the pointer: off while it is outside the pressed element.
    pressed_->SetMouseState(kStatePushDown, hit == pressed_);
  }
  SetHovered(hit);
  UpdateTooltip(x, y);
  return needs_redraw_;
}

bool UiWindow::OnMouseDown(int x, int y) {
  CheckThread();
  needs_redraw_ = false;
  HideTooltip();
  Element* hit = HitTest(x, y);
  SetHovered(hit);
  pressed_ = hit;
  if (!hit) return needs_redraw_;
  hit->SetMouseState(kStatePushDown, true);
  // OnMousePress may end the window, so neither `hit` nor a member may be touched after it until
  // this has been checked.
  std::weak_ptr<bool> alive = alive_;
  hit->OnMousePress(x, y);
  if (alive.expired()) return false;
  if (hit->tag() == "caption") {
    // The host moves the window now and no release will reach us.
    hit->SetMouseState(kStatePushDown, false);
    pressed_ = nullptr;
  }
  return needs_redraw_;
}

bool UiWindow::OnMouseUp(int x, int y) {
  CheckThread();
  needs_redraw_ = false;
  Element* target = pressed_;
  // Cleared before the callbacks, so a pointer event arriving while they run finds no press under
  // way.
  pressed_ = nullptr;
  if (!target) return false;
  target->SetMouseState(kStatePushDown, false);
  target->OnMouseRelease();
  // It is a click only if the pointer is still over the pressed element and that element is
  // enabled after its release hook; otherwise the press just ends.
  if (HitTest(x, y) == target && target->enabled()) {
    std::weak_ptr<bool> alive = alive_;
    target->OnClick();
    if (alive.expired()) return false;
  }
  return needs_redraw_;
}

bool UiWindow::OnMouseLeave() {
  CheckThread();
  needs_redraw_ = false;
  SetHovered(nullptr);
  HideTooltip();
  return needs_redraw_;
}

bool UiWindow::OnMouseWheel(int x, int y, int lines) {
  CheckThread();
  needs_redraw_ = false;
  // Starts at the element under the pointer and climbs through its parents until one uses the
  // wheel.
  for (Element* e = HitTest(x, y); e; e = e->parent()) {
    if (e->OnMouseWheel(x, y, lines)) break;
  }
  return needs_redraw_;
}

void UiWindow::SubscribeCommand(std::string name, CommandHandler handler) {
  command_handlers_[std::move(name)] = std::move(handler);
}

void UiWindow::Invalidate(const Rect& rect) {
  // Set for an empty rectangle too: the pointer methods then report a change, though the redraw
  // handler is not called.
  needs_redraw_ = true;
  if (redraw_handler_ && !rect.empty()) redraw_handler_(rect);
}

void UiWindow::RouteCommand(Element& element) {
  // An element without a name skips the lookup and goes straight to the general handler.
  if (!element.name().empty()) {
    auto it = command_handlers_.find(element.name());
    if (it != command_handlers_.end()) {
      CommandHandler handler = it->second;  // the handler may replace itself
      handler(element);
      return;
    }
  }
  if (command_handler_) command_handler_(element);
}

void UiWindow::OnCaptionPressed(Point point) {
  if (caption_handler_) caption_handler_(point);
}

// The link is checked before the handler is, so a refused one is reported as refused whether or
// not a handler is set.
void UiWindow::OpenLink(const std::string& url) {
  // The platform's check of what its link opening takes, made before any host sees the link.
  if (!platform::IsWebLink(platform::ToUtf16(url)))
    std::fprintf(stderr, "toolkit: not a web link, not opened: %s\n", url.c_str());
  else if (link_handler_)
    link_handler_(url);
  else
    std::fprintf(stderr, "toolkit: no link handler for %s\n", url.c_str());
}

void UiWindow::CheckThread() const { owner_.Check(); }

}  // namespace kivelo::toolkit
