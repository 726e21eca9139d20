// Limits every transfer applies so that a dead or stalled peer ends the transfer as a failure
// instead of blocking its thread for ever. Process-wide; thread-safe. Tests shorten them to
// see a stall fail quickly.
#pragma once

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
};

TransferSettings GetTransferSettings();
// Applies to transfers whose Perform starts afterwards.
void SetTransferSettings(const TransferSettings& settings);

}  // namespace kivelo
