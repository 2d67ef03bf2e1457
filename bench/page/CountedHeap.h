#pragma once
// Every block the process takes from the heap, counted as it is taken and
// given back: the program that links CountedHeap.cpp replaces malloc and
// its kin (glibc lets a program do so), so what QImage, libjpeg, libpng,
// zlib and our images take is counted where it is taken, by the bytes the
// allocator handed out.
#include <cstdint>

namespace gatebench {

// The bytes held now, and the most held at once since the last reset.
std::int64_t HeapHeld();
std::int64_t HeapPeak();
void ResetHeapPeak();

}  // namespace gatebench
