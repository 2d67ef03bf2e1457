#pragma once
// The one exception the engine throws.
//
// Error channels, one per layer:
// - engine: the failure state with a reason (EngRecordFailure, EngContext's
//   failState/failReason/failText) is the normal channel, record readers
//   included. The few commands documented to hand their failure to the
//   caller as a throw (a pose applied from a stream, a pose blend, a
//   figure's pose written) clear the state and throw EngError, and nothing
//   else (no bare int or long); std::bad_alloc can still come from the
//   standard library.
// - facade: catches EngError, std::bad_alloc and the file layer's errors
//   around each file read (detail::GuardedRead), clears the failure state
//   and answers a negative code; nothing the engine throws leaves it.
// - page: PnFileError inside its readers, a negative code at its edge.
// - platform: platform::FileError from file calls.
#include <exception>

#include "engine/core/EngRuntime.h"

namespace engine {

class EngError final : public std::exception {
 public:
  // `reason` is one of the failure reasons (EngFailReason); `text` is a
  // static string, so that the throw allocates nothing when memory ran out.
  EngError(int reason, const char* text) noexcept : reason_(reason), text_(text) {}
  int Reason() const noexcept { return reason_; }
  const char* what() const noexcept override { return text_; }

 private:
  int reason_;
  const char* text_;
};

// Takes the recorded failure out of the failure state (cleared) and throws
// it as EngError with its reason.
[[noreturn]] inline void EngThrowRecordedFailure(const char* what) {
  const int reason = EngContext().failReason;
  EngContext().ClearFailure();
  throw EngError(reason, what);
}

}  // namespace engine
