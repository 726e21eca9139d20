// A fault the dev server injects into one answer, chosen by the request's query parameters or
// by a rule set through a control request.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kivelo::dev_server {

struct Fault {
  int status = 0;             // status=N: answer N with a short text body
  std::string redirect;       // redirect=URL: answer `redirect_status` with Location: URL
  int redirect_status = 302;  // redirect_status=N
  int64_t drop_after = -1;    // drop=N: close the connection after N body bytes
  int64_t stall_after = -1;   // stall=N: send N body bytes, then nothing for `stall_ms`
  int stall_ms = 30000;       // stall_ms=N
  bool ignore_range = false;  // ignore_range=1: answer 200 with the whole file
  int64_t shift_range = 0;    // shift_range=N: answer a range starting N bytes before the one asked
  bool no_length = false;     // no_length=1: no Content-Length; the body ends with the connection
  int64_t lie_length = -1;    // lie_length=N: announce N bytes, send the file, close
  // endless=N: a GET body without Content-Length that goes on past the file's end (its bytes
  // again and again) and ends after N bytes (with drop=M, M < N, cut at M instead); a HEAD
  // still announces the file's true length.
  int64_t endless = -1;
  int delay_ms = 0;  // delay_ms=N: wait N ms before answering at all (headers included)
};

using Params = std::multimap<std::string, std::string>;

// Reads the fault keys of `params` into `fault`, keeping fields whose key is absent. Other keys
// are ignored. False, with `error` set, when a value is not a valid number or a status is not
// one of HTTP's (100 to 599). Waits are cut to ten minutes.
bool ReadFault(const Params& params, Fault* fault, std::string* error);

}  // namespace kivelo::dev_server
