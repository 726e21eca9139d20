// libcurl as the system's shared library, opened on first use.
#include <dlfcn.h>

#include <memory>

#include "net/curl_library.h"

namespace kivelo::net_detail {
namespace {

template <typename Function>
bool Resolve(void* library, const char* name, Function* out, std::string* error) {
  *out = reinterpret_cast<Function>(dlsym(library, name));
  if (*out == nullptr && error) *error = std::string("libcurl lacks ") + name;
  return *out != nullptr;
}

}  // namespace

const CurlLibrary* LoadCurlLibrary(const char* file, std::string* error) {
  // Kept open for the life of the process: handles and their callbacks may outlive any owner.
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    if (error) {
      const char* why = dlerror();
      *error = std::string("cannot load ") + file + (why ? std::string(": ") + why : "");
    }
    return nullptr;
  }
  auto curl = std::make_unique<CurlLibrary>();
  if (!Resolve(library, "curl_global_init", &curl->global_init, error) ||
      !Resolve(library, "curl_easy_init", &curl->easy_init, error) ||
      !Resolve(library, "curl_easy_cleanup", &curl->easy_cleanup, error) ||
      !Resolve(library, "curl_easy_setopt", &curl->easy_setopt, error) ||
      !Resolve(library, "curl_easy_perform", &curl->easy_perform, error) ||
      !Resolve(library, "curl_easy_getinfo", &curl->easy_getinfo, error) ||
      !Resolve(library, "curl_easy_strerror", &curl->easy_strerror, error) ||
      !Resolve(library, "curl_slist_append", &curl->slist_append, error) ||
      !Resolve(library, "curl_slist_free_all", &curl->slist_free_all, error)) {
    dlclose(library);
    return nullptr;
  }
  return curl.release();  // lives as long as the library stays loaded: for the process
}

}  // namespace kivelo::net_detail
