#pragma once
// How the reader refuses a picture, for the gate's tests: as damaged (its
// data cannot be what its header declares), or past one of the bounds it
// reads pictures to (the picture may be whole: its failure and words name
// the bound),
// nothing let through to decoding either way.
#include <gtest/gtest.h>

#include <string>

#include "PictureGateProbe.h"
#include "platform/pictures/ImageCodec.h"

namespace gateprobe {

inline void ExpectRefused(const Read& read, platform::ImageReadFailure failure) {
  EXPECT_FALSE(read.read);
  EXPECT_EQ(read.failure, failure) << read.error;
  const bool pastBound = platform::IsPastBound(failure);
  EXPECT_NE(read.error.find(pastBound ? "than this program reads" : "is damaged"), std::string::npos) << read.error;
  EXPECT_EQ(read.error.find(pastBound ? "damaged" : "this program reads"), std::string::npos) << read.error;
  EXPECT_EQ(read.admitted, 0);
}

}  // namespace gateprobe
