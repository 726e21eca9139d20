// What the unattended mode prints: a progress bar on a terminal, one line per step otherwise,
// or one JSON object per event.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kivelo {

// `text` with its control characters (C0 but tab when `keep_tabs`, DEL, C1) written as visible
// escapes ("\x1B", "\u009B"), so that text from outside (the manifest's names) cannot move
// the cursor, retitle or clear the terminal it is printed on.
std::u16string EscapeControls(std::u16string_view text, bool keep_tabs = false);

struct OutputEvent {
  std::string kind;              // "manifest", "download", "placed", "finished", "error", ...
  std::optional<int> percent;    // the overall percentage, when the event moves it
  std::u16string module;         // the module concerned, if any
  std::u16string text;           // the system's own text (status line, message); tabs
                                 // separate columns, other control characters are escaped
  bool step = true;              // false for the many small progress ticks
  std::optional<int> exit_code;  // on the final event
};

class ProgressOutput {
 public:
  enum class Style { kBar, kLines, kJson };

  ProgressOutput(Style style, FILE* out) : style_(style), out_(out) {}
  ~ProgressOutput();

  void Emit(const OutputEvent& event);

 private:
  void DrawBar();
  void EndBar();

  Style style_;
  FILE* out_;
  int percent_ = 0;
  std::u16string status_;
  bool bar_drawn_ = false;
};

}  // namespace kivelo
