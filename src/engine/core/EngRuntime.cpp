/*
 * Implements the process-wide services. The memory reserve takes its block when it is built and
 * frees it when it is destroyed or when an out-of-memory failure is recorded. The cursor pair
 * switches the platform cursor. The failure functions write the shared context's state, and both
 * EngRecordFailure and EngFatalError end in EngReleaseReserveIfOutOfMemory, so recording reason 1
 * gives the reserve back at once.
 */
#include "engine/core/EngRuntime.h"

#include "platform/process/Hooks.h"

namespace engine {

EngMemoryReserve::EngMemoryReserve() { Reserve(); }

EngMemoryReserve::~EngMemoryReserve() { Release(); }

void EngMemoryReserve::Reserve() {
  // A second call while a block is held keeps that block.
  if (block != nullptr) return;
  void* probe = EngAlloc(kProbeSize);
  if (probe == nullptr) {
    platform::Beep();
    return;
  }
  // With size 400000 this tries 400000, 390000 and so on down to 10000, at most 40 tries, and
  // stops at the first that succeeds.
  for (int bytes = size; bytes >= kStep && block == nullptr; bytes -= kStep) block = EngAlloc(bytes);
  if (block == nullptr) platform::Beep();
  EngFree(probe);
}

void EngMemoryReserve::Release() {
  EngFree(block);
  block = nullptr;
}

EngCursorSet::EngCursorSet() : arrowCursor(platform::kCursorArrow), waitCursor(platform::kCursorWait) {}

void EngCursorSet::SetWaitCursor() const { platform::SetCursor(waitCursor); }

void EngCursorSet::SetArrowCursor() const { platform::SetCursor(arrowCursor); }

EngGlobalContext::EngGlobalContext() = default;

void EngRecordFailure(int reason) {
  EngGlobalContext& context = EngContext();
  // A declined state (1) is overwritten here, but an earlier failure (2) keeps its reason.
  if (context.failState != kEngFailFailed) {
    context.failState = kEngFailFailed;
    context.failReason = reason;
  }
  EngReleaseReserveIfOutOfMemory();
}

void EngReleaseReserveIfOutOfMemory() {
  EngGlobalContext& context = EngContext();
  if (context.failState == kEngFailFailed && context.failReason == kEngReasonOutOfMemory &&
      context.reserve != nullptr)
    context.reserve->Release();
}

void EngFatalError() {
  EngGlobalContext& context = EngContext();
  context.failState = kEngFailFailed;
  context.failReason = kEngReasonFatal;
  EngReleaseReserveIfOutOfMemory();
  platform::FatalExit("Sorry, Error Quit. \n" + context.fatalText);
}

void EngFatalAt(const char* file, int line) {
  EngContext().fatalText = std::string(file) + " " + std::to_string(line);
  EngFatalError();
}

}  // namespace engine
