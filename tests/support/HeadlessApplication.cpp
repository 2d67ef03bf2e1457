// Qt's application object made on the main thread before the first test, as
// the program makes it in main: pages draw their text on the worker
// threads, which make none, and a picture read through Qt on a worker
// must not run beside its making. Listed in the sources of the test
// programs that draw pages.
#include <gtest/gtest.h>

#include "platform/process/HeadlessApplication.h"

namespace {

class HeadlessApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(platform::MakeHeadlessApplication()); }
};

[[maybe_unused]] ::testing::Environment* const kHeadlessApplication =
    ::testing::AddGlobalTestEnvironment(new HeadlessApplicationEnvironment);

}  // namespace
