#pragma once
// What the 3D side's fuzz targets share: the engine started once as the
// page starts it (with warm element pools), and a read run the way the facade runs one (what the
// readers throw is a refusal; the failure state is left clear).
#include <exception>
#include <new>

#include "FuzzScenes.h"
#include "FuzzSupport.h"
#include "engine/core/CRGlobalM.h"
#include "engine/core/EngError.h"
#include "engine/core/EngRuntime.h"
#include "facade/KxLibEngine.h"

namespace fuzzsupport {

inline void StartEngine() {
  static const bool started = (facade::KxLibInitEngine(), fuzzscenes::KeepElementPoolsWarm(), true);
  (void)started;
}

// Runs `read` (which answers whether it read the input whole) with a clean
// failure state, records the answer as InputAccepted and clears the state
// and the engine clipboard after it.
template <class Read>
void GuardedRead(Read read) {
  StartEngine();
  engine::EngContext().ClearFailure();
  bool accepted = false;
  try {
    accepted = read() && engine::EngContext().failState == engine::kEngFailNone;
  } catch (const engine::EngError&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::exception&) {
  }
  InputAccepted() = accepted;
  engine::EngGlobalM().Clear();
  engine::EngContext().ClearFailure();
}

}  // namespace fuzzsupport
