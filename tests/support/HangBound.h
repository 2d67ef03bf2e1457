#pragma once
// How long a test waits for something that comes at once on any machine (a
// call that must not block, a worker's answer, a child's start, an event
// the test posted) before it takes it for a hang. Far beyond any slow run,
// a sanitizer's on a machine whose every core is busy included: only a
// fault waits it out, and a test never bounds how soon such a thing comes
// (speed belongs in a benchmark).
#include <chrono>

namespace testsupport {

inline constexpr std::chrono::seconds kHangBound{120};
inline constexpr int kHangBoundMs = static_cast<int>(std::chrono::milliseconds(kHangBound).count());

}  // namespace testsupport
