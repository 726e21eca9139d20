// The engine's worker threads. Each runs on a thread of its own, is never joined, reads only
// the RunContext copy it was given and reports only by posting to the service window; the
// threads of an install run are started through RunSink::StartThread, so that the service
// knows when the run has ended.
#pragma once

#include <memory>
#include <string>

#include "engine/module_list.h"
#include "engine/run_context.h"

namespace kivelo {

// The folder of the temporary directory that the embedded package is unpacked into.
inline constexpr char16_t kUnpackDirName[] = u"KiveloLocalInstallUnzipPackage";

// One manifest request: posts exactly one UM_MANIFEST_RESULT, with the records and the
// manifest text in a ModuleListRecord on success.
void ManifestThread(const RunContext& context);

// One install run over the catalogue copy: the one-time workspace steps the context asks for,
// then every selected module's download and placement (placements on threads of their own,
// started through `sink`); ends with UM_DOWNLOADS_ISSUED and UM_RUN_END, or early after a
// failed download (UM_DOWNLOAD_STEP with wparam 0).
void InstallRunThread(const RunContext& run, const std::shared_ptr<RunSink>& sink, ModuleList list);

// What the finishing steps read, taken on the window thread when the last module is placed.
struct FinishInputs {
  platform::WindowHandle service_window;
  InstallDirectories dirs;
  std::u16string data_dir;
  bool start_on_boot = true;
  bool wallpaper_selected = false;
  bool gamecenter_selected = false;
  std::u16string main_version;  // widgetver of "Main", empty when there is none
  ModuleInfo browser;           // the "KiveloBrowser" record, default when absent
};

// The finishing steps after the last placement; ends with UM_FINISH_DONE in every case, its
// wparam 0 when the product could not be registered.
void FinishThread(FinishInputs inputs);

}  // namespace kivelo
