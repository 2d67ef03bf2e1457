#pragma once
// A 64-bit digest (FNV-1a) of a whole mesh in list order: its mirror mode,
// smooth display, tolerance and selection caches, and every field the
// canonical dump writes of the live vertices, lines, faces, materials and
// groups, references as the referenced element's list position. It pins a
// mesh too big to dump as text (millions of elements) bit for bit: doubles
// by their bits, shading caches included.
#include <cstdint>
#include <string>

#include "engine/mesh/MMeshObj.h"

namespace meshkit {

class FnvDigest {
 public:
  void Add(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (value >> (8 * i)) & 0xFF;
      hash_ *= 0x100000001B3ull;
    }
  }
  void Add(double value);
  std::string Hex() const;

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

std::string DigestMesh(const engine::MMeshObj& mesh);

}  // namespace meshkit
