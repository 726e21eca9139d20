// Limits every transfer applies so that a dead or stalled peer ends the transfer as a failure
// instead of blocking its thread for ever. Process-wide; thread-safe. Tests shorten them to
// see a stall fail quickly.
#pragma once

#include <cstdint>
#include <string>

#include "deployment.h"

namespace kivelo {

struct TransferSettings {
  // Time allowed for name resolution and the connection (TCP and TLS).
  long connect_timeout_seconds = 30;
  // A transfer whose average speed stays below `low_speed_limit_bytes` per second for
  // `low_speed_time_seconds` is abandoned; this covers a peer that stops sending.
  long low_speed_limit_bytes = 1024;
  long low_speed_time_seconds = 60;
  // libcurl's own trace of each transfer on stderr (the transfers' debug output).
  bool verbose = true;
  // The most a file download writes when no length of the file is known (neither the caller's
  // size query nor the response says); a known length caps it anyway.
  int64_t max_file_bytes = deployment::kMaxDownloadBytes;
  // All size queries of one batch (QueryRemoteFileLengths: a manifest's packages) end within
  // this time, however many stall; well under the time allowed for the whole manifest.
  long size_queries_seconds = 90;
  // Certificates of the authorities TLS peers are checked against, a PEM file; empty: the
  // system's own. Only tests set it (a loopback server's own authority), from their own code.
  std::string ca_bundle;
};

TransferSettings GetTransferSettings();
// Applies to transfers whose Perform starts afterwards.
void SetTransferSettings(const TransferSettings& settings);

}  // namespace kivelo
