// The leaf elements of the layout dialect. Each adds a few attributes and its own drawing to
// Element, so they share one file. Bound to the UI thread.
#pragma once

#include <memory>
#include <string>

#include "toolkit/element.h"
#include "toolkit/image.h"

namespace kivelo::toolkit {

// "caption": the window's drag area. A press on it (not on a child that takes the mouse)
// asks the host to move the window.
class Caption : public Element {
 public:
  using Element::Element;
  std::string_view tag() const override { return "caption"; }
  bool AcceptsMouse() const override { return true; }
  bool OnMousePress(int x, int y) override;
  void OnClick() override {}
};

// "text": a label; its text is the element's content in the layout.
class Text : public Element {
 public:
  using Element::Element;
  std::string_view tag() const override { return "text"; }
};

// "img": a skin, or a picture given at run time (an icon that was downloaded).
class Img : public Element {
 public:
  using Element::Element;
  std::string_view tag() const override { return "img"; }
  // Shows `image` stretched to the element in place of the skin; null shows the skin again.
  void SetImage(std::shared_ptr<Image> image);
  const std::shared_ptr<Image>& image() const { return image_; }

 protected:
  void DrawSkin(Canvas& canvas) override;

 private:
  std::shared_ptr<Image> image_;
};

// "button": a skinned push button with a centred text. Space and Enter press it when it has
// the focus.
class Button : public Element {
 public:
  explicit Button(UiContext* context);
  std::string_view tag() const override { return "button"; }
  bool AcceptsMouse() const override { return true; }
  bool AcceptsFocus() const override { return true; }
  bool OnKey(Key key) override;
};

// "imgbtn": a button drawn by its skin alone.
class ImageButton : public Button {
 public:
  using Button::Button;
  std::string_view tag() const override { return "imgbtn"; }
};

// "check": a check box; its skin is the box (8 frames: 4 states unticked, 4 ticked), drawn at
// the left, the text beside it. A click toggles the tick, then fires kCommand.
class CheckBox : public Element {
 public:
  explicit CheckBox(UiContext* context);
  std::string_view tag() const override { return "check"; }
  bool AcceptsMouse() const override { return true; }
  bool AcceptsFocus() const override { return true; }
  // Space toggles it; Enter is left to the window's default button.
  bool OnKey(Key key) override;
  void OnClick() override;

 protected:
  void DrawSkin(Canvas& canvas) override;
  void DrawContent(Canvas& canvas) override;

 private:
  int BoxWidth();
};

// "link": a text that opens its "href" through the window's link handler when clicked. A
// path ("/templates/x.html") is put after the program's link origin (UiContext::link_origin).
class Link : public Element {
 public:
  explicit Link(UiContext* context) : Element(context) { set_cursor("hand"); }
  std::string_view tag() const override { return "link"; }
  bool AcceptsMouse() const override { return true; }
  bool AcceptsFocus() const override { return true; }
  bool OnKey(Key key) override;  // Space and Enter open it
  void OnClick() override;
  const std::string& href() const { return href_; }
  std::string Url() const;

 protected:
  AttrResult ApplyAttribute(std::string_view name, std::string_view value) override;

 private:
  std::string href_;
};

// "edit": a one-line text field. Only read-only fields are used: their text is set by the
// program, never typed. A read-only field too narrow for its text (a path) cuts it in the
// middle, so the end (the folder's own name) stays in view.
class Edit : public Element {
 public:
  explicit Edit(UiContext* context);
  std::string_view tag() const override { return "edit"; }
  bool read_only() const { return read_only_; }

 protected:
  AttrResult ApplyAttribute(std::string_view name, std::string_view value) override;
  void DrawContent(Canvas& canvas) override;

 private:
  bool read_only_ = false;
};

// "progress": a bar; "bkgndSkin" stretched over the element, "posSkin" over the filled part.
class Progress : public Element {
 public:
  using Element::Element;
  std::string_view tag() const override { return "progress"; }
  int value() const { return value_; }
  int min() const { return min_; }
  int max() const { return max_; }
  // Clamped to the range.
  void SetValue(int value);
  void SetRange(int min, int max);
  // Width in pixels of the filled part.
  int FilledWidth() const;

 protected:
  AttrResult ApplyAttribute(std::string_view name, std::string_view value) override;
  void DrawSkin(Canvas& canvas) override;

 private:
  Skin* bkgnd_skin_ = nullptr;
  Skin* pos_skin_ = nullptr;
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  bool show_percent_ = false;
};

}  // namespace kivelo::toolkit
