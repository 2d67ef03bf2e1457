#pragma once
// For tests: a file system that stores other bytes at a file's start than
// it was given, played on any disk. What a save reads back of its file's
// first bytes, once written, goes through `change` before it is compared
// with what the writer wrote there (SaveTemporary::Wrote).
#include <cstddef>
#include <functional>

namespace platform::detail {

using HeadChange = std::function<void(unsigned char* head, std::size_t size)>;
// Sets the change (none: the bytes as read); answers the one before.
HeadChange SetHeadReadBack(HeadChange change);

}  // namespace platform::detail
