/*
 * Loads libcurl at run time and resolves the twelve functions HttpGet needs into a CurlApi.
 * OpenCurlLibrary gathers every missing symbol into one message and calls curl_global_init only
 * when all are found. It sets `handle` last, so a non-null handle means loaded, complete and
 * initialised. Curl() runs this once per process and shares the result.
 */
#include "imaging/http/CurlLibrary.h"

#include <mutex>

#include "platform/process/SharedLibrary.h"

namespace imaging {

CurlLibrary OpenCurlLibrary(const char* path) {
  CurlLibrary library;
  std::string reason;
  void* handle = platform::OpenSharedLibrary(path, {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"}, reason);
  if (handle == nullptr) {
    library.error = "libcurl cannot be loaded: " + reason;
    return library;
  }
  CurlApi& api = library.api;
  std::string missing;
  platform::TakeLibraryFunction(handle, "curl_global_init", api.globalInit, missing);
  platform::TakeLibraryFunction(handle, "curl_easy_init", api.easyInit, missing);
  platform::TakeLibraryFunction(handle, "curl_easy_cleanup", api.easyCleanup, missing);
  platform::TakeLibraryFunction(handle, "curl_easy_setopt", api.easySetopt, missing);
  platform::TakeLibraryFunction(handle, "curl_easy_getinfo", api.easyGetinfo, missing);
  platform::TakeLibraryFunction(handle, "curl_multi_init", api.multiInit, missing);
  platform::TakeLibraryFunction(handle, "curl_multi_cleanup", api.multiCleanup, missing);
  platform::TakeLibraryFunction(handle, "curl_multi_add_handle", api.multiAddHandle, missing);
  platform::TakeLibraryFunction(handle, "curl_multi_remove_handle", api.multiRemoveHandle, missing);
  platform::TakeLibraryFunction(handle, "curl_multi_perform", api.multiPerform, missing);
  platform::TakeLibraryFunction(handle, "curl_multi_poll", api.multiPoll, missing);
  platform::TakeLibraryFunction(handle, "curl_multi_info_read", api.multiInfoRead, missing);
  if (!missing.empty()) {
    platform::CloseSharedLibrary(handle);
    // Clears the partly filled pointers so that none points into the closed library.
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
  // call_once makes concurrent first callers wait for a single load; a failed load is kept and not
  // retried, so later calls also answer nullptr.
  std::call_once(once, [] { loaded = OpenCurlLibrary(nullptr); });
  return loaded.handle != nullptr ? &loaded.api : nullptr;
}

}  // namespace imaging
