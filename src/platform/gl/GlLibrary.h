#pragma once
// OSMesa, the library that draws the program's GL, is not linked: it brings
// the driver's whole compiler along (hundreds of milliseconds of loading),
// which a start-up that draws nothing in 3D should not pay. It is loaded on
// the first need of GL (a context made, a gl* call) or ahead of it with
// LoadOsMesa. The gl* functions of the process (GlEntryPoints.cpp) call into
// it, whatever libGL other libraries bring along.
//
// The library is found by its usual names, or at the path that the
// environment's PENNET_OSMESA_LIBRARY holds. When it cannot be loaded, GL
// contexts are refused with the reason and gl* calls do nothing.
#include <string>

namespace platform {

// Loads OSMesa once per process; later calls answer the first result. False
// with the reason in `error` (optional) when it cannot be loaded.
bool LoadOsMesa(std::string* error = nullptr);
// Whether OSMesa is loaded, without loading it.
bool OsMesaLoaded();

namespace detail {

// OSMesa's own functions, valid once LoadOsMesa answered true.
struct OsMesaApi;
const OsMesaApi& OsMesa();
// The address of `name` in the loaded library, nullptr when it is not
// loaded or lacks the name. Loads it first.
void* OsMesaSymbol(const char* name);

}  // namespace detail
}  // namespace platform
