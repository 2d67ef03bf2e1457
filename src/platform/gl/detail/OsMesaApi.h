#pragma once
// The OSMesa functions GlContext calls, taken from the loaded library.
#include <GL/osmesa.h>

#include <string>

#include "platform/gl/GlLibrary.h"

namespace platform::detail {

struct OsMesaApi {
  decltype(&::OSMesaCreateContextExt) createContextExt = nullptr;
  decltype(&::OSMesaDestroyContext) destroyContext = nullptr;
  decltype(&::OSMesaMakeCurrent) makeCurrent = nullptr;
  decltype(&::OSMesaGetCurrentContext) getCurrentContext = nullptr;
  decltype(&::OSMesaPixelStore) pixelStore = nullptr;
};

// A loaded OSMesa: `handle` is nullptr, with the reason in `error`, when it
// could not be opened or lacks one of the functions above.
struct OsMesaLibrary {
  void* handle = nullptr;
  OsMesaApi api;
  std::string error;
};

// Opens the library at `path`, or by its usual names when `path` is nullptr,
// and takes its functions. The process's GL goes on using the library
// LoadOsMesa loaded; this one is the caller's to dlclose.
OsMesaLibrary OpenOsMesaLibrary(const char* path);

}  // namespace platform::detail
