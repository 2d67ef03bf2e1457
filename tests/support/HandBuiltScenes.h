#pragma once
// Scene packages built byte by byte from the record layouts, as another
// copy of the program writes them: a kind code, the scene record with its
// objects, morph targets and animations, the view list and the layer names,
// in a package of stored or deflated members. Nothing here goes through the
// engine's writers, so a value the program works out for itself when it
// writes cannot agree with itself by accident.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ObjectTestSupport.h"
#include "engine/core/EngGeometry.h"
#include "engine/core/EngMath.h"
#include "platform/text/Cp932.h"

namespace handbuilt {

using objecttest::Bytes;

// Text as code page 932, as files keep it.
inline std::string Stored(const std::string& utf8) { return platform::Utf8ToCp932(utf8).value_or(utf8); }

// A name field of `size` bytes: the bytes, then zeros.
inline Bytes NameField(const std::string& bytes, std::size_t size = 256) {
  Bytes b;
  b.data.assign(bytes.begin(), bytes.end());
  b.data.resize(size, 0);
  return b;
}

inline engine::MatrixRecord Identity() {
  engine::MatrixRecord m;
  engine::MUtilIdentity(m);
  return m;
}

inline engine::MatrixRecord Placed(double x, double y, double z) {
  engine::MatrixRecord m = Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// ---- records -------------------------------------------------------------------------------

// An object header with its settings block: the shadow (44 bytes) and
// light (40 bytes) records, with a few values of their own.
inline Bytes Header(int tag, int index, int layer, const engine::MatrixRecord& matrix, bool excluded = false) {
  Bytes b;
  b.Int(tag).Int(index * 65536 + layer + 2).Matrix(matrix).Int(96);
  b.Int(44).Int(0).Int(1).Int(0).Int(0).Int(3).Int(0x00203040).Double(0.625).Double(0.25);
  b.Int(0).Int(excluded ? 1 : 0);
  b.Int(40).Int(0).Int(1).Double(150.0).Int(40).Int(4).Int(4).Int(0x00E0D0C0).Int(30);
  return b.Int(0);
}

// A picture of width × height pixels, rows bottom first, pixel (x, y) of
// R, G, B, A = (40 x, 60 y, 200, 255 - x).
struct Texture {
  int width = 3, height = 2;
};

// A material record with the newer block; `texture` makes it kind 1.
inline Bytes Material(int id, engine::PointRecord diffuse, const Texture* texture) {
  Bytes b;
  b.Int(id).Double(0.5).Double(0.5).Double(0.5).Double(diffuse.x).Double(diffuse.y).Double(diffuse.z);
  b.Double(0.35).Double(1.0).Double(0.875).Double(1.0).Double(1.0);
  b.Int(texture != nullptr ? 1 : 0);
  if (texture != nullptr) {
    b.Int(1).Fill(1, 0xFF).Fill(3, 0).Int(texture->width).Int(texture->height);
    for (int y = texture->height - 1; y >= 0; --y)  // the top row first, as A, R, G, B
      for (int x = 0; x < texture->width; ++x)
        b.data.insert(b.data.end(), {static_cast<unsigned char>(255 - x), static_cast<unsigned char>(40 * x),
                                     static_cast<unsigned char>(60 * y), 200});
  }
  b.Int(116).Int(0);
  for (int i = 0; i < 6; ++i) b.Double(0);
  b.Int(0).Int(0).Int(0).Int(0);
  return b.Double(1 - 0.35).Double(0.0).Double(1.0).Int(0).Double(0.0).Double(1.0).Int(0);
}

// A morph of the triangle's third corner (its "/face/" path in code page
// 932 when `named`), moved by the target of index 0.
inline Bytes Morph(const std::string& path, engine::PointRecord corner) {
  Bytes b = NameField(path);
  b.Double(corner.x).Double(corner.y).Double(corner.z).Double(corner.x).Double(corner.y).Double(corner.z);
  b.Int(0).Int(1);
  b.Int(0).Int(2).Double(0).Double(0).Double(0).Double(corner.x).Double(corner.y).Double(corner.z);
  b.Int(0).Int(0).Matrix(Identity());
  return b.Int(20).Double(0.0).Double(0.0).Int(0);
}

// A morph target of the path: one vector.
inline Bytes MorphTarget(const std::string& path, const std::string& name, double weight) {
  Bytes b = NameField(path);
  b.Append(NameField(name));
  b.Int(1).Double(0.0).Double(0.25).Double(0.125);
  b.Int(0).Double(weight);
  return b.Int(20).Int(0).Double(0.0).Double(0.0);
}

// What a triangle mesh holds.
struct Triangle {
  int index = 2;
  int layer = 0;
  engine::PointRecord corners[3] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 1}};
  engine::MatrixRecord matrix = Identity();
  engine::PointRecord colour{0.8, 0.3, 0.2};
  const Texture* texture = nullptr;
  std::string morphPath;  // a morph of this path when not empty
  int tag = 4;
};

// The mesh record of a triangle: vertices, lines n → n + 1 with the face
// on their forward side, one face, one material, the morph block.
inline Bytes TriangleMesh(const Triangle& t) {
  Bytes b = Header(t.tag, t.index, t.layer, t.matrix);
  b.Int(0).Int(0).Double(1e-8);  // shown as it is, not through its smooth surface
  b.Int(3);
  for (int n = 0; n < 3; ++n) {
    const engine::PointRecord& p = t.corners[n];
    b.Int(n).Double(p.x).Double(p.y).Double(p.z).Int(n).Int(-1).Int(2).Int(0).Int(-1).Int(-1).Int(n);
    b.Double(0).Double(0).Double(0).Int(0);
  }
  b.Int(3);
  for (int n = 0; n < 3; ++n) {
    const int prev = (n + 2) % 3, next = (n + 1) % 3;
    b.Int(n).Int(n).Int(next).Int(prev).Int(prev).Int(next).Int(next).Int(0).Int(-1).Int(-1).Int(0).Int(-1).Int(0);
    b.Int(0).Int(0);  // colour, extension
  }
  b.Int(1).Int(0).Int(0).Int(1).Int(2).Int(0).Int(1).Int(2).Int(0);
  if (t.texture != nullptr)
    b.Int(1).Double(0.0).Double(0.0).Double(1.0).Double(0.0).Double(0.0).Double(1.0);
  else
    b.Int(0);
  b.Int(0).Int(0);
  b.Int(1).Append(Material(0, t.colour, t.texture));
  // Groups, two skipped lists, the vertex selection (a save deselects all).
  b.Int(0).Int(0).Int(0).Int(0);
  Bytes morphs;
  if (!t.morphPath.empty()) morphs.Append(Morph(t.morphPath, t.corners[2]));
  const int count = t.morphPath.empty() ? 0 : 1;
  const int blockSize = 8 + static_cast<int>(morphs.data.size());
  b.Int(blockSize + 4).Int(blockSize).Int(count).Append(morphs);
  return b.Int(0);  // page line style
}

// A figure: a group holding the skeleton, a chain of two bones up the y
// axis (joints at 0, 1.5 and 3), and a triangle bound to the first bone
// with its rest shape as it stands.
inline Bytes Figure(int index, const engine::MatrixRecord& matrix) {
  Bytes b = Header(2, index, 0, matrix);
  b.Int(2);
  // The skeleton: joints and bone lines, no faces, no material.
  b.Append(Header(6, index + 1, 0, Identity()));
  b.Int(0).Int(0).Double(1e-8);
  const double heights[3] = {0, 1.5, 3};
  const int firstLine[3] = {0, 0, 1}, lineCount[3] = {1, 2, 1};
  b.Int(3);
  for (int n = 0; n < 3; ++n) {
    b.Int(n).Double(0).Double(heights[n]).Double(0).Int(firstLine[n]).Int(-1).Int(lineCount[n]).Int(0).Int(-1);
    b.Int(-1).Int(n).Double(0).Double(0).Double(0).Int(0);
  }
  // Line n joins joint n to n + 1; at the middle joint each has the other
  // around it, at the ends only itself.
  b.Int(2);
  b.Int(0).Int(0).Int(1).Int(0).Int(0).Int(1).Int(1).Int(-1).Int(-1).Int(-1).Int(0).Int(-1).Int(0).Int(0).Int(0);
  b.Int(1).Int(1).Int(2).Int(0).Int(0).Int(1).Int(1).Int(-1).Int(-1).Int(-1).Int(0).Int(-1).Int(0).Int(0).Int(0);
  b.Int(0).Int(0);  // faces, materials
  b.Int(0).Int(0).Int(0).Int(0);
  b.Int(12).Int(8).Int(0).Int(0);
  // The rig: kind, bound, a skin record and a rest position for each of the
  // triangle's corners, the two bones, the pose additions and the carried
  // block.
  const engine::PointRecord corners[3] = {{-0.5, 0, 0}, {0.5, 0, 0}, {0, 1, 0.25}};
  b.Int(1).Int(1).Int(3);
  for (int n = 0; n < 3; ++n) b.Int(1).Int(0).Double(1.0).Double(0.0).Int(0);
  b.Int(3);
  for (const engine::PointRecord& p : corners) b.Double(p.x).Double(p.y).Double(p.z);
  b.Int(2);
  for (int n = 0; n < 2; ++n) {
    b.Double(0).Double(heights[n]).Double(0).Double(0).Double(heights[n + 1]).Double(0);
    // Blends of a joint of two bones that is no crease: half way.
    b.Double(n == 0 ? 0.0 : 0.5).Double(n == 0 ? 0.5 : 1.0).Double(0.375).Double(0.0).Matrix(Identity()).Int(0);
  }
  b.Int(64 + 264);
  b.Int(64).Int(0).Int(0).Int(-1).Double(0).Double(0).Double(0).Int(0);
  b.Int(16).Int(0).Int(-1).Int(0).Int(0);
  b.Int(0).Int(0).Matrix(Identity()).Matrix(Identity());
  // The body.
  Triangle body;
  body.index = index + 2;
  for (int n = 0; n < 3; ++n) body.corners[n] = corners[n];
  b.Append(TriangleMesh(body));
  return b.Int(0);
}

// An object key at the frame.
inline Bytes ObjectKey(int frame, const engine::MatrixRecord& m) {
  Bytes b;
  b.Int(156).Int(16).Int(1).Int(frame).Int(0).Matrix(m);
  return b.Int(4).Int(0);
}

// A track of object keys.
inline Bytes ObjectTrack(const std::vector<Bytes>& keys) {
  Bytes body;
  for (const Bytes& key : keys) body.Append(key);
  Bytes b;
  b.Int(276 + static_cast<int>(body.data.size())).Int(3).Int(0).Append(NameField("object"));
  b.Int(static_cast<int>(keys.size())).Append(body);
  return b.Int(0);
}

// One animation of the scene's objects (by child index) and its tracks.
struct Animation {
  std::vector<int> objects;
  std::vector<Bytes> tracks;
  std::string name;
};

// The animation list; the track blocks carry the scene's unit code.
inline Bytes AnimationList(const std::vector<Animation>& animations, int unitCode, int frameCount, int currentFrame) {
  Bytes entries;
  for (const Animation& a : animations) {
    entries.Int(static_cast<int>(a.objects.size()));
    for (int object : a.objects) entries.Int(object);
    entries.Int(static_cast<int>(a.tracks.size()) | unitCode << 16);
    for (const Bytes& track : a.tracks) entries.Append(track);
  }
  const int c = static_cast<int>(animations.size());
  Bytes b;
  b.Int(8 + static_cast<int>(entries.data.size()) + 32 + 256 * c).Int(c).Append(entries);
  b.Int(-1).Int(frameCount).Int(currentFrame).Int(15).Int(256 * c + 12);
  for (const Animation& a : animations) b.Append(NameField(a.name));
  return b.Int(0).Int(1).Int(100);
}

// ---- the scene stream -----------------------------------------------------------------------

struct Camera {
  double distance = 7.5;
  double depthUnit = 100.0;  // as another copy's last drawing left it
  int projection = 1601;
  double yaw = 3.0, pitch = -0.25;
  engine::PointRecord target{0.7, 1.0, 0.3};
  int samplingFactor = 0;
  int background[3] = {250, 248, 240};
  std::string picture;  // a background picture named by its full path (kind 3), none when empty
};

struct Scene {
  std::vector<Bytes> objects;  // the records of the scene's children after the grid
  std::vector<Bytes> targets;  // morph target records
  std::vector<Animation> animations;
  std::vector<std::string> layerNames{Stored("レイヤー1")};
  int unitCode = 3;
  // 0; 10 to 118 and 120 to 228 a scene of one merged mesh, its symmetric
  // drawing on (off) and its view factor in hundredths above 10 (120).
  int mode = 0;
  Camera camera;
  bool withView = true;  // false: a view list of no views
};

// The view list: one view, its window rectangle and its record.
inline Bytes ViewList(const Camera& c) {
  Bytes b;
  b.Int(1).Int(7).Int(0).Int(0).Int(34 + 150).Int(8 + 120);
  b.Int(6).Double(c.distance).Double(0.5).Double(1.0).Int(c.projection).Int(0);
  b.Double(c.yaw).Double(c.pitch).Double(0.0).Double(c.target.x).Double(c.target.y).Double(c.target.z).Double(c.depthUnit);
  const std::uint32_t flags = 1u | 64u | 5u << 8 | 45u << 16 | static_cast<std::uint32_t>(c.samplingFactor) << 27;
  b.Int(static_cast<std::int32_t>(flags));
  for (int component : c.background) b.Int(component * 257);
  b.Double(0.75).Double(-0.5).Double(80.0).Double(-1.0).Double(0.25).Double(30.0).Double(40.0);
  if (c.picture.empty()) {
    b.Int(5 + 72).Fill(1, 0).Int(0);
  } else {
    // A 255-byte path record (length, path, zero) and a byte of padding.
    b.Int(261 + 72).Fill(1, 3).Int(256).Fill(1, static_cast<unsigned char>(c.picture.size()));
    b.Append(NameField(c.picture, 255));
  }
  for (int i = 0; i < 6; ++i) b.Double(0.125 * (i + 1));
  return b.Int(0).Int(1).Int(2).Int(0).Int(0).Int(200);
}

inline Bytes LayerNames(const std::vector<std::string>& names) {
  const int n = static_cast<int>(names.size());
  Bytes b;
  b.Int(1).Int(0).Int(n).Int(n << 8);
  for (const std::string& name : names) {
    b.Fill(1, static_cast<unsigned char>(name.size()));
    b.Append(NameField(name, 255));
  }
  return b;
}

// The scene member: kind -101, the scene record (the grid first), the view
// list and the layer names.
inline std::string SceneStream(const Scene& s) {
  Bytes b;
  b.Int(-101).Append(Header(5, 0, 0, Identity()));
  // The floor grid, left out of pictures as a page's figures leave it.
  b.Int(1 + static_cast<int>(s.objects.size())).Append(Header(3, 1, 0, Identity(), true));
  for (const Bytes& object : s.objects) b.Append(object);
  b.Int(0);
  b.Int(52).Double(80.0).Int(8).Double(0.4).Double(0.7).Double(0.4).Double(0.7).Double(0.2).Double(0.7);
  b.Int(s.mode).Int(s.unitCode).Int(1);
  Bytes targets;
  for (const Bytes& target : s.targets) targets.Append(target);
  Bytes morphBlock;
  morphBlock.Int(8 + static_cast<int>(targets.data.size())).Int(static_cast<int>(s.targets.size())).Append(targets);
  const Bytes animations = AnimationList(s.animations, s.unitCode, 40, 0);
  b.Int(99 + static_cast<int>(morphBlock.data.size() + animations.data.size()));
  b.Fill(99, 0x03).Append(morphBlock).Append(animations);
  if (s.withView)
    b.Append(ViewList(s.camera));
  else
    b.Int(0);
  b.Append(LayerNames(s.layerNames));
  return {b.data.begin(), b.data.end()};
}

// ---- the package ------------------------------------------------------------------------------

inline std::string Deflated(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), 6) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// A scene package of kind -101: two thumbnail texts and the scene member,
// stored or deflated.
inline std::string Package(const std::string& scene, bool deflated) {
  struct Member {
    std::string name, data;
    bool thumb, compressed;
  };
  const std::vector<Member> members = {{"thumb1.txt", Stored("見本の人物"), true, false},
                                       {"thumb2.txt", "sample", true, false},
                                       {"data.Z4T", deflated ? Deflated(scene) : scene, false, deflated}};
  Bytes head;
  head.Int(-101).Int(5);
  const auto le = [&head](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) head.data.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  le(static_cast<std::uint32_t>(members.size()), 4);
  le(static_cast<std::uint32_t>(16 + 48 * members.size()), 4);
  std::uint32_t offset = 0;
  for (const Member& m : members) {
    le(m.thumb ? 1 : 0, 2);
    le(m.compressed ? 1 : 0, 2);
    head.Append(NameField(m.name, 32));
    le(static_cast<std::uint32_t>(m.data.size()), 4);
    le(offset, 4);
    le(0, 4);
    offset += static_cast<std::uint32_t>(m.data.size());
  }
  std::string bytes(head.data.begin(), head.data.end());
  for (const Member& m : members) bytes += m.data;
  return bytes;
}

}  // namespace handbuilt
