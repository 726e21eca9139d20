// Internal to net/: the libcurl entry points the transfers call, reached through one table.
// Where libcurl is a shared library of the system it is loaded by the first transfer, on the
// thread that makes it: starting the program (the window's first frame above all) then never
// waits for libcurl and the thirty libraries under it (TLS, IDN, SSH, LDAP, Kerberos...).
#pragma once

#include <curl/curl.h>

#include <string>

namespace kivelo::net_detail {

struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// libcurl, loaded and globally set up once for the process (thread-safe); null, with the
// reason in `error`, when it cannot be loaded or set up. The answer never changes afterwards.
const CurlLibrary* Curl(std::string* error);

// Loads the shared library `file` as libcurl, without the process-wide set-up; null with the
// reason when it is missing or lacks an entry point. Curl() calls it with libcurl's soname;
// tests with other files. Each call that loads makes a table of its own, kept for the process.
// Where libcurl is linked in, `file` is not looked at.
const CurlLibrary* LoadCurlLibrary(const char* file, std::string* error);

}  // namespace kivelo::net_detail
