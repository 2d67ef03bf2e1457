// The process's gl* functions. Each calls OSMesa's function of the same name
// through a pointer found on its first call (which loads OSMesa when it is
// not loaded yet). These definitions in the program come before any other
// library's, so the program's calls, and those of GLU and Qt, reach OSMesa
// even though the system's libGL is loaded too (Qt and GLU bring it).
#include <GL/gl.h>

#include <atomic>
#include <type_traits>

#include "platform/gl/GlLibrary.h"

namespace platform {
namespace {

// What a function answers while OSMesa cannot be loaded: nothing. No
// context exists then, so no drawing code calls it; this keeps a stray call
// from another library harmless.
template <typename F>
struct GlCallWithoutOsMesa;
template <typename R, typename... A>
struct GlCallWithoutOsMesa<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

template <typename F>
F BindGlEntry(std::atomic<F>& slot, const char* name) {
  void* found = detail::OsMesaSymbol(name);
  const F function = found != nullptr ? reinterpret_cast<F>(found) : &GlCallWithoutOsMesa<F>::Call;
  slot.store(function, std::memory_order_release);
  return function;
}

#define PENNET_GL(R, name, params, args) std::atomic<R(GLAPIENTRY*) params> name##Entry{nullptr};
#include "platform/gl/GlFunctions.inc"
#undef PENNET_GL

}  // namespace
}  // namespace platform

#define PENNET_GL(R, name, params, args)                                                  \
  extern "C" R GLAPIENTRY name params {                                                   \
    auto function = platform::name##Entry.load(std::memory_order_acquire);                \
    if (function == nullptr) [[unlikely]]                                                 \
      function = platform::BindGlEntry(platform::name##Entry, #name);                     \
    return function args;                                                                 \
  }
#include "platform/gl/GlFunctions.inc"
#undef PENNET_GL
