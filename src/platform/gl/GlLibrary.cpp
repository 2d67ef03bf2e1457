/*
 * Loads OSMesa at most once per process and hands out its functions and symbols. LoadOsMesa runs
 * LoadOsMesaOnce through call_once, which fills the shared loadedOsMesa and sets osMesaReady only
 * when a handle was kept. OpenOsMesaLibrary checks every required function before keeping the
 * handle; if any is absent it closes the handle, so a kept handle comes with all five functions.
 */
#include "platform/gl/GlLibrary.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/gl/detail/OsMesaApi.h"
#include "platform/process/SharedLibrary.h"

namespace platform {
namespace {

std::once_flag osMesaOnce;
std::atomic<bool> osMesaReady{false};
detail::OsMesaLibrary loadedOsMesa;

void LoadOsMesaOnce() {
  const char* chosen = std::getenv("PENNET_OSMESA_LIBRARY");
  // An empty variable counts as unset, so the usual names are tried.
  loadedOsMesa = detail::OpenOsMesaLibrary(chosen != nullptr && *chosen != '\0' ? chosen : nullptr);
  // The release store pairs with the acquire load in OsMesaLoaded, so a thread that sees true also
  // sees the filled function table.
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
  // The names the library has had across Mesa's versions, newest first.
  void* handle = OpenSharedLibrary(path, {"libOSMesa.so.8", "libOSMesa.so.6", "libOSMesa.so"}, reason);
  if (handle == nullptr) {
    library.error = "OSMesa cannot be loaded, so 3D views cannot be drawn: " + reason;
    return library;
  }
  // Every absent name is added here, so the message lists all of them.
  std::string missing;
  TakeLibraryFunction(handle, "OSMesaCreateContextExt", library.api.createContextExt, missing);
  TakeLibraryFunction(handle, "OSMesaDestroyContext", library.api.destroyContext, missing);
  TakeLibraryFunction(handle, "OSMesaMakeCurrent", library.api.makeCurrent, missing);
  TakeLibraryFunction(handle, "OSMesaGetCurrentContext", library.api.getCurrentContext, missing);
  TakeLibraryFunction(handle, "OSMesaPixelStore", library.api.pixelStore, missing);
  if (!missing.empty()) {
    CloseSharedLibrary(handle);
    library.error = "The OSMesa library found lacks " + missing + ", so 3D views cannot be drawn.";
    return library;
  }
  library.handle = handle;
  return library;
}

const OsMesaApi& OsMesa() { return loadedOsMesa.api; }

// The first call may load the library.
void* OsMesaSymbol(const char* name) { return LoadOsMesa() ? SharedLibrarySymbol(loadedOsMesa.handle, name) : nullptr; }

}  // namespace detail
}  // namespace platform
