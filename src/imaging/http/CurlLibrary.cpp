#include "imaging/http/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace imaging {
namespace {

template <typename F>
void TakeCurlSymbol(void* handle, const char* name, F& out, std::string& missing) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  if (out == nullptr && missing.empty()) missing = name;
}

}  // namespace

CurlLibrary OpenCurlLibrary(const char* path) {
  CurlLibrary library;
  void* handle = nullptr;
  std::string reason;
  for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"}) {
    handle = dlopen(path != nullptr ? path : name, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr && reason.empty()) {
      const char* text = dlerror();
      reason = text != nullptr ? text : "unknown reason";
    }
    if (handle != nullptr || path != nullptr) break;
  }
  if (handle == nullptr) {
    library.error = "libcurl cannot be loaded: " + reason;
    return library;
  }
  CurlApi& api = library.api;
  std::string missing;
  TakeCurlSymbol(handle, "curl_global_init", api.globalInit, missing);
  TakeCurlSymbol(handle, "curl_easy_init", api.easyInit, missing);
  TakeCurlSymbol(handle, "curl_easy_cleanup", api.easyCleanup, missing);
  TakeCurlSymbol(handle, "curl_easy_setopt", api.easySetopt, missing);
  TakeCurlSymbol(handle, "curl_easy_getinfo", api.easyGetinfo, missing);
  TakeCurlSymbol(handle, "curl_multi_init", api.multiInit, missing);
  TakeCurlSymbol(handle, "curl_multi_cleanup", api.multiCleanup, missing);
  TakeCurlSymbol(handle, "curl_multi_add_handle", api.multiAddHandle, missing);
  TakeCurlSymbol(handle, "curl_multi_remove_handle", api.multiRemoveHandle, missing);
  TakeCurlSymbol(handle, "curl_multi_perform", api.multiPerform, missing);
  TakeCurlSymbol(handle, "curl_multi_poll", api.multiPoll, missing);
  TakeCurlSymbol(handle, "curl_multi_info_read", api.multiInfoRead, missing);
  if (!missing.empty()) {
    dlclose(handle);
    library.api = CurlApi{};
    library.error = "The libcurl found lacks " + missing + ".";
    return library;
  }
  if (api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    library.api = CurlApi{};
    library.error = "libcurl cannot be initialised.";
    return library;  // kept loaded: a failed init may have started its parts
  }
  library.handle = handle;
  return library;
}

const CurlApi* Curl() {
  static std::once_flag once;
  static CurlLibrary loaded;
  std::call_once(once, [] { loaded = OpenCurlLibrary(nullptr); });
  return loaded.handle != nullptr ? &loaded.api : nullptr;
}

}  // namespace imaging
