// kivelo-artwork: draws the installer's images, button faces with their words, animation strips
// and the application icon, the same bytes on every run.
//
//   kivelo-artwork OUTDIR    writes OUTDIR/image/<skin>.png (and <skin>@1.5x.png and
//                            <skin>@2x.png, the same picture at 1.5 and twice the pixels)
//                            and OUTDIR/icon/icon_logo_<N>.png
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/artwork/drawing.h"
#include "tools/artwork/image_table.h"
#include "tools/artwork/strip_writer.h"

// Fontconfig keeps its configuration for the life of the process; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

namespace fs = std::filesystem;
using kivelo::artwork::ImageSpec;

void IconPainter(cairo_t* cr, const kivelo::artwork::Frame& f) {
  kivelo::artwork::PaintIcon(cr, f.width);
}

bool MakeDir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec)
    std::fprintf(stderr, "kivelo-artwork: cannot create %s: %s\n", dir.c_str(),
                 ec.message().c_str());
  return !ec;
}

bool Write(const ImageSpec& spec, const fs::path& file, double scale = 1) {
  std::string error;
  if (kivelo::artwork::WriteStrip(spec, file.string(), &error, scale)) return true;
  std::fprintf(stderr, "kivelo-artwork: %s: %s\n", file.c_str(), error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: kivelo-artwork OUTDIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  if (!MakeDir(out / "image") || !MakeDir(out / "icon")) return 1;

  bool ok = true;
  for (const ImageSpec& spec : kivelo::artwork::Images()) {
    ok = Write(spec, out / "image" / (std::string(spec.name) + ".png")) && ok;
    if (kivelo::artwork::HasDoubleScale(spec)) {
      ok = Write(spec, out / "image" / (std::string(spec.name) + "@1.5x.png"), 1.5) && ok;
      ok = Write(spec, out / "image" / (std::string(spec.name) + "@2x.png"), 2) && ok;
    }
  }
  for (int size : kivelo::artwork::IconSizes()) {
    ImageSpec icon{"icon_logo", size, size, 1, size, size, IconPainter};
    ok = Write(icon, out / "icon" / ("icon_logo_" + std::to_string(size) + ".png")) && ok;
  }
  kivelo::artwork::ReleaseFonts();
  return ok ? 0 : 1;
}
