/*
 * Writes each event to one stream as JSON, a plain line or a bar. Emit first keeps the event's
 * percentage; JSON then leaves early, and the other two styles share one escaped line. A bar is
 * redrawn from the kept percentage and status.
 */
#include "app/progress_output.h"

#include <json/json.h>

#include <cstdio>

#include "util/text_util.h"

namespace kivelo {

std::u16string EscapeControls(std::u16string_view text, bool keep_tabs) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    if (!control || (keep_tabs && c == u'\t')) {
      out.push_back(c);
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, c < 0x80 ? "\\x%02X" : "\\u%04X", unsigned(c));
    for (const char* p = escape; *p; ++p) out.push_back(char16_t(*p));
  }
  return out;
}

ProgressOutput::~ProgressOutput() { EndBar(); }

void ProgressOutput::EndBar() {
  if (bar_drawn_) {
    std::fputc('\n', out_);
    bar_drawn_ = false;
  }
}

void ProgressOutput::DrawBar() {
  constexpr int kWidth = 30;
  // Rounds down: 50% fills 15 of 30 cells, 99% fills 29. Beyond 100 the remaining count could turn
  // negative, a huge size_t.
  int filled = percent_ * kWidth / 100;
  std::string bar(size_t(filled), '#');
  bar.append(size_t(kWidth - filled), '.');
  // Clear to the end of the line: the status text changes length.
  std::fprintf(out_, "\r[%s] %3d%% %s\x1b[K", bar.c_str(), percent_, WideToUtf8(status_).c_str());
  std::fflush(out_);
  bar_drawn_ = true;
}

void ProgressOutput::Emit(const OutputEvent& e) {
  if (e.percent) percent_ = *e.percent;
  if (style_ == Style::kJson) {
    Json::Value v;
    v["event"] = e.kind;
    if (e.percent) v["percent"] = *e.percent;
    if (!e.module.empty()) v["module"] = WideToUtf8(e.module);
    if (!e.text.empty()) v["text"] = WideToUtf8(e.text);
    if (e.exit_code) v["exitCode"] = *e.exit_code;
    Json::StreamWriterBuilder w;
    // Without indentation each object stays on one line, so a reader can split the stream at
    // newlines.
    w["indentation"] = "";
    w["emitUTF8"] = true;
    std::fprintf(out_, "%s\n", Json::writeString(w, v).c_str());
    std::fflush(out_);
    return;
  }
  // A terminal (or whatever reads these lines) takes the text as it comes: no control
  // character of a manifest's name reaches it raw.
  const std::u16string module = EscapeControls(e.module);
  const std::u16string text = EscapeControls(e.text, /*keep_tabs=*/true);
  std::string line = "[" + std::to_string(percent_) + "%] " + e.kind;
  if (!module.empty()) line += " " + WideToUtf8(module);
  if (!text.empty()) line += ": " + WideToUtf8(text);
  if (style_ == Style::kLines) {
    if (!e.step) return;
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
    return;
  }
  // The bar keeps showing the last status; an error's text does not replace it.
  if (!text.empty() && e.kind != "error") status_ = text;
  if (e.step && e.kind != "download" && e.kind != "extract") {
    // Steps scroll above the bar.
    std::fprintf(out_, "\r%s\x1b[K\n", line.c_str());
  }
  // These close the bar with a newline, so whatever prints next starts below it.
  if (e.kind == "finished" || e.kind == "error" || e.kind == "list") {
    DrawBar();
    EndBar();
    return;
  }
  DrawBar();
}

}  // namespace kivelo
