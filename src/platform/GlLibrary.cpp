/*
 * Loads the OSMesa shared library at most once per process and resolves the five entry points the
 * program calls into a file-scope OsMesaLibrary. LoadOsMesa runs the load under std::call_once.
 * OpenOsMesaLibrary opens the handle, from the path in PENNET_OSMESA_LIBRARY or from a list of
 * known names, and keeps it only when every symbol resolves. A failed load is not retried: later
 * calls answer the error recorded the first time.
 */
#include "platform/GlLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/detail/OsMesaApi.h"

namespace platform {
namespace {

std::once_flag osMesaOnce;
// Set with release only after loadedOsMesa is filled, so a thread that reads it as true with
// acquire sees the handle and the table complete.
std::atomic<bool> osMesaReady{false};
detail::OsMesaLibrary loadedOsMesa;

std::string LastDlError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown reason";
}

template <typename F>
void TakeOsMesaSymbol(void* handle, const char* name, F& out, std::string& missing) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  // Only the first missing name is kept for the message.
  if (out == nullptr && missing.empty()) missing = name;
}

void* OpenOsMesaHandle(const char* path, std::string& reason) {
  // A chosen path is tried alone, with no fall-back to the known names.
  if (path != nullptr) {
    void* handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) reason = LastDlError();
    return handle;
  }
  // The names the library has had across Mesa's versions, newest first.
  for (const char* name : {"libOSMesa.so.8", "libOSMesa.so.6", "libOSMesa.so"}) {
    if (void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) return handle;
    // The reason kept is the failure of the first name tried.
    if (reason.empty()) reason = LastDlError();
  }
  return nullptr;
}

void LoadOsMesaOnce() {
  const char* chosen = std::getenv("PENNET_OSMESA_LIBRARY");
  // An empty variable counts as unset.
  loadedOsMesa = detail::OpenOsMesaLibrary(chosen != nullptr && *chosen != '\0' ? chosen : nullptr);
  if (loadedOsMesa.handle != nullptr) osMesaReady.store(true, std::memory_order_release);
}

}  // namespace

bool LoadOsMesa(std::string* error) {
  std::call_once(osMesaOnce, LoadOsMesaOnce);
  if (OsMesaLoaded()) return true;
  if (error != nullptr) *error = loadedOsMesa.error;
  return false;
}

bool OsMesaLoaded() { return osMesaReady.load(std::memory_order_acquire); }

namespace detail {

OsMesaLibrary OpenOsMesaLibrary(const char* path) {
  OsMesaLibrary library;
  std::string reason;
  void* handle = OpenOsMesaHandle(path, reason);
  if (handle == nullptr) {
    library.error = "OSMesa cannot be loaded, so 3D views cannot be drawn: " + reason;
    return library;
  }
  std::string missing;
  TakeOsMesaSymbol(handle, "OSMesaCreateContextExt", library.api.createContextExt, missing);
  TakeOsMesaSymbol(handle, "OSMesaDestroyContext", library.api.destroyContext, missing);
  TakeOsMesaSymbol(handle, "OSMesaMakeCurrent", library.api.makeCurrent, missing);
  TakeOsMesaSymbol(handle, "OSMesaGetCurrentContext", library.api.getCurrentContext, missing);
  TakeOsMesaSymbol(handle, "OSMesaPixelStore", library.api.pixelStore, missing);
  if (!missing.empty()) {
    dlclose(handle);
    library.error = "The OSMesa library found lacks " + missing + ", so 3D views cannot be drawn.";
    return library;
  }
  library.handle = handle;
  return library;
}

const OsMesaApi& OsMesa() { return loadedOsMesa.api; }

void* OsMesaSymbol(const char* name) { return LoadOsMesa() ? dlsym(loadedOsMesa.handle, name) : nullptr; }

}  // namespace detail
}  // namespace platform
