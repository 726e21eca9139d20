// The UI resource bundle compiled into the program: the layouts and value tables of ui/res/,
// the generated images and the icon, under one prefix with their relative paths:
// /kivelo/ui/layout/xml_mainwnd.xml, /kivelo/ui/values/skin.xml,
// /kivelo/ui/image/png_main_bk_png.png, /kivelo/ui/icon/icon_logo_16.png.
#pragma once

namespace kivelo {

inline constexpr char kUiResourcePrefix[] = "/kivelo/ui/";

// Registers the bundle with GIO's global resources, so that g_resources_lookup_data() and
// resource:///kivelo/ui/... URIs find its files (on Windows the bundle is part of the
// executable's resources, and this does nothing). Call it
// before the first layout or image is loaded; any thread, any number of times: the first call
// registers, later ones do nothing.
void RegisterUiResources();

}  // namespace kivelo
