// libcurl linked into the program (the Windows build links everything in).
#include "net/curl_library.h"

namespace kivelo::net_detail {

const CurlLibrary* LoadCurlLibrary(const char* /*file*/, std::string* /*error*/) {
  static const CurlLibrary linked{&curl_global_init,   &curl_easy_init,    &curl_easy_cleanup,
                                  &curl_easy_setopt,   &curl_easy_perform, &curl_easy_getinfo,
                                  &curl_easy_strerror, &curl_slist_append, &curl_slist_free_all};
  return &linked;
}

}  // namespace kivelo::net_detail
