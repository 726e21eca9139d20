// The engine's two message sets and their records. Numbers are fixed: the main window and the
// service window agree on them. Add new values only at the end; a message to the main window
// also gets its row in the event table (install_presenter.cpp), which the faces read.
#pragma once

#include <cstdint>
#include <string>

#include "engine/manifest_trust.h"
#include "engine/module_list.h"
#include "extract/kivelo_7z.h"
#include "platform/message_window.h"
#include "util/byte_buffer.h"

namespace kivelo {

using platform::WM_USER;

// Service window -> main window. Failure variants carry wparam 0.
inline constexpr uint32_t UM_MANIFEST_READY = WM_USER + 257;     // 1281: wparam 1 ok / 0 failed
inline constexpr uint32_t UM_MIGRATE_PROGRESS = WM_USER + 258;   // 1282: MigrationProgress
inline constexpr uint32_t UM_DOWNLOAD_PROGRESS = WM_USER + 259;  // 1283: DownloadProgress
inline constexpr uint32_t UM_INSTALL_PROGRESS = WM_USER + 260;   // 1284: InstallProgress
// 1285: the path of the file just extracted (empty at the end of an archive) as a TextRecord.
inline constexpr uint32_t UM_EXTRACT_FILE = WM_USER + 261;
inline constexpr uint32_t UM_EXTRACT_PERCENT = WM_USER + 262;  // 1286: wparam = overall percent
inline constexpr uint32_t UM_FINISHING = WM_USER + 263;        // 1287
// 1288: wparam 1 installed / 0 a finishing step failed (the product is not registered) /
// kFinishedRestartPending installed, and files that were in use wait for the system's restart.
inline constexpr uint32_t UM_FINISHED = WM_USER + 264;
// 1289: every thread of the run has ended; wparam 1 when a retry asked for meanwhile starts now,
// 0 when nothing runs any more.
inline constexpr uint32_t UM_RUN_ENDED = WM_USER + 265;
// The last of this set: the event table has a row for each from UM_MANIFEST_READY on.
inline constexpr uint32_t UM_MAIN_LAST = UM_RUN_ENDED;

// Worker threads -> service window.
inline constexpr uint32_t UM_MANIFEST_RESULT = WM_USER + 2;  // 1026: ModuleListRecord on success
inline constexpr uint32_t UM_MIGRATE_STEP = WM_USER + 3;     // 1027: MigrationProgress
inline constexpr uint32_t UM_DOWNLOAD_STEP = WM_USER + 4;    // 1028: DownloadStepEvent
inline constexpr uint32_t UM_MODULE_PLACED = WM_USER + 5;    // 1029: PlacedEvent
static_assert(UM_UNZIP_FILE == WM_USER + 6 && UM_UNZIP_PROGRESS == WM_USER + 7);
inline constexpr uint32_t UM_DOWNLOADS_ISSUED = WM_USER + 8;  // 1032
inline constexpr uint32_t UM_FINISH_DONE = WM_USER + 9;       // 1033: as UM_FINISHED's wparam
inline constexpr uint32_t UM_RUN_END = WM_USER + 10;          // 1034
// 1035: a thread of the run has ended; its last message.
inline constexpr uint32_t UM_WORKER_END = WM_USER + 11;

// UM_FINISH_DONE / UM_FINISHED: installed, and a restart of the system removes the files that
// were in use and had to be set aside (any non-zero wparam is a success).
inline constexpr int64_t kFinishedRestartPending = 2;

using TextRecord = platform::ValueRecord<std::u16string>;

// The manifest request's answer: the records and the manifest text they were built from (which
// the install run writes into the data directory). A failed size query still carries the text.
struct ModuleListRecord : platform::MessageRecord {
  ModuleListRecord(ModuleList l, ByteBuffer text) : list(std::move(l)), manifest(std::move(text)) {}
  ModuleList list;
  ByteBuffer manifest;
};

// Why a manifest was refused for its signature or its digests: the record of UM_MANIFEST_RESULT
// and of UM_MANIFEST_READY with wparam 0 (a manifest that could not be had carries none).
struct ManifestRefused : platform::MessageRecord {
  explicit ManifestRefused(ManifestTrustResult r) : reason(r) {}
  ManifestTrustResult reason;
};

struct DownloadProgress : platform::MessageRecord {
  int32_t percent = 0;
  int64_t done = 0;
  int64_t total = 0;
  std::u16string name;
};

// One progress step of a package download, or (zeroed, name only) its failure; `reserved` is
// the transfer's value, passed along.
struct DownloadStepEvent : DownloadProgress {
  int32_t reserved = 0;
};

// A module's placement: percent 100 on success; the byte counts stay 0.
struct PlacedEvent : DownloadProgress {};

struct InstallProgress : platform::MessageRecord {
  int32_t percent = 0;
  int32_t placed = 0;
  int32_t selected = 0;
  std::u16string name;
};

struct MigrationProgress : platform::MessageRecord {
  int32_t percent = 0;
  int32_t index = 0;  // 1-based
  int32_t count = 0;
  std::u16string source;  // the theme folder moved
  std::u16string target;  // the new resource directory
};

}  // namespace kivelo
