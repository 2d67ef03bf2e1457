#pragma once
// A fatal exit ends the program and loses every unsaved page, so in a test it
// is a failure wherever it happens: the hook records the failure before it
// throws, and code under test that catches the throw (a reader turning any
// exception into "cannot read") cannot hide it. A test that checks an
// internal invariant's fatal exit says so with an `ExpectFatal` scope.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/process/Hooks.h"

namespace testsupport {

// How many `ExpectFatal` scopes are open (any thread: the fatal exit may come
// from a worker the test started).
inline std::atomic<int>& ExpectedFatalScopes() {
  static std::atomic<int> open{0};
  return open;
}

// While one lives, a fatal exit is what the test checks for: it only throws.
class ExpectFatal {
 public:
  ExpectFatal() { ++ExpectedFatalScopes(); }
  ~ExpectFatal() { --ExpectedFatalScopes(); }
  ExpectFatal(const ExpectFatal&) = delete;
  ExpectFatal& operator=(const ExpectFatal&) = delete;
};

// A fatal hook that fails the running test (unless a fatal exit is expected)
// and then throws `E` with the text, so the test goes on to its end.
template <class E = std::runtime_error>
platform::FatalHook FailingFatalHook() {
  return [](const std::string& text) {
    if (ExpectedFatalScopes().load() == 0) ADD_FAILURE() << "fatal exit reached: " << text;
    throw E(text);
  };
}

// Installs `FailingFatalHook<E>` for one scope and puts the previous hook back.
template <class E = std::runtime_error>
class FailingFatalScope {
 public:
  FailingFatalScope() : previous_(platform::SetFatalHook(FailingFatalHook<E>())) {}
  ~FailingFatalScope() { platform::SetFatalHook(previous_); }
  FailingFatalScope(const FailingFatalScope&) = delete;
  FailingFatalScope& operator=(const FailingFatalScope&) = delete;

 private:
  platform::FatalHook previous_;
};

// The same for a test that checks an internal invariant's fatal exit: there
// the exit is the expected answer, and the test catches `E`.
template <class E = std::runtime_error>
class ExpectedFatalScope {
 private:
  ExpectFatal expected_;
  FailingFatalScope<E> hook_;
};

}  // namespace testsupport
