// The sanitizer build must report what fuzzing reports: a float cast to an
// int that cannot hold it is undefined, and a stored value (a view's
// angle, a size) read as a double reaches such casts. Built only in the
// sanitizer build (PENNET_ASAN), where the cast runs in a child process
// and its report is expected on the child's error output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

#if defined(PENNET_SANITIZED)

int CastToInt(double value) {
  volatile double stored = value;  // not folded away at compile time
  return static_cast<int>(stored);
}

TEST(SanitizerStage, AFloatCastOutOfTheIntRangeIsReported) {
  // The child runs the test afresh rather than a fork of this threaded
  // process; the style is given back for the tests after this one.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Whether the sanitizer halts the child or lets it go on, its report is
  // what the test looks for.
  EXPECT_EXIT(
      {
        const int cast = CastToInt(1e300);
        std::_Exit(cast == 0 ? 0 : 1);
      },
      [](int) { return true; }, "runtime error: .* is outside the range of representable values of type 'int'");
  // A cast within the range says nothing.
  EXPECT_EXIT(
      {
        const int cast = CastToInt(-2147483648.0);
        std::_Exit(cast == -2147483647 - 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
  GTEST_FLAG_SET(death_test_style, style);
}

#endif

}  // namespace
