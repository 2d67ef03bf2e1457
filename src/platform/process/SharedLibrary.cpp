/*
 * Wraps dlopen, dlsym and dlclose. A given path is tried alone, else each name in order. Symbols
 * are bound lazily, at first call.
 */
#include "platform/process/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

void* OpenSharedLibrary(const char* path, std::initializer_list<const char*> names, std::string& reason) {
  const auto open = [&reason](const char* name) {
    void* library = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    // Only the first failure is recorded, so `reason` tells why the earliest candidate failed, and
    // only if it came in empty.
    if (library == nullptr && reason.empty()) {
      const char* text = dlerror();
      reason = text != nullptr ? text : "unknown reason";
    }
    return library;
  };
  if (path != nullptr) return open(path);
  for (const char* name : names)
    if (void* library = open(name)) return library;
  return nullptr;
}

void* SharedLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseSharedLibrary(void* library) { dlclose(library); }

}  // namespace platform
