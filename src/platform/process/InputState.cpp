/*
 * Keeps one process-wide key-state hook and one swapped-buttons hook; each query answers false
 * while its hook is empty, and each setter hands back the hook it replaced.
 */
#include "platform/process/InputState.h"

#include <utility>

namespace platform {
namespace {

// A function-local static is built on its first call, so a hook can be set or asked for from any
// other static's initialiser.
KeyStateHook& KeySlot() {
  static KeyStateHook hook;
  return hook;
}

SwappedButtonsHook& SwapSlot() {
  static SwappedButtonsHook hook;
  return hook;
}

}  // namespace

bool IsAsyncKeyDown(int virtualKey) { return KeySlot() && KeySlot()(virtualKey); }

bool AreMouseButtonsSwapped() { return SwapSlot() && SwapSlot()(); }

// std::exchange stores the new hook and returns the old one by value, which a scope can pass back
// in to restore it.
KeyStateHook SetKeyStateHook(KeyStateHook hook) { return std::exchange(KeySlot(), std::move(hook)); }

SwappedButtonsHook SetSwappedButtonsHook(SwappedButtonsHook hook) {
  return std::exchange(SwapSlot(), std::move(hook));
}

}  // namespace platform
