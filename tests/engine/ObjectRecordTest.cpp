// The object header record, the shadow and light settings records inside
// it, and the object factory: golden bytes, newer and longer blocks, old
// formats, and corrupt input as load failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/MGridObj.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/ObjectFactory.h"
#include "MathTestSupport.h"
#include "ObjectTestSupport.h"
#include "support/TempDir.h"

// A name of its own: test files are compiled together in batches.
namespace object_record_test {

using namespace engine;
using objecttest::Bytes;
using objecttest::FakeMesh;
using objecttest::Translation;
using Mode = platform::File::Mode;

// Written right after a record under test, so reading it back with NextInt shows that the reader
// stopped exactly at the record's end, neither short of it nor past it.
constexpr std::int32_t kMarker = 0x5EED1234;

// Shadow settings and light values records with their defaults and the
// size field given.
Bytes ShadowRecord(int size = 44) {
  // The size field counts itself: seven ints of 4 bytes and two doubles of 8 give the default 44.
  // A caller passing a larger size must append the extra bytes itself. Its blur radius of 4 is
  // what the longer-block cases look for.
  return Bytes().Int(size).Int(0).Int(0).Int(0).Int(0).Int(4).Int(0).Double(0.5).Double(0.1);
}
Bytes LightRecord(int size = 40) {
  // Also counts its own size field: three ints, one double and five ints make the default 40. The
  // last int, 30, is the lightValueF that the longer-block cases check, and the double 100.0 is
  // the light distance.
  return Bytes().Int(size).Int(0).Int(1).Double(100.0).Int(40).Int(4).Int(4).Int(0xFFFFFF).Int(30);
}
// A header of the given tag up to its settings block, with index 0, layer 0
// and the identity matrix.
Bytes HeaderStart(int tag) { return Bytes().Int(tag).Int(2).Matrix(mathtest::Identity()); }

// Fixture for reading and writing object records through files in a temporary directory. A test
// may register FakeMesh creators, and TearDown resets both creators to nullptr so that a later
// test still finds tag 4 unregistered and gets it refused as an unknown type.
class ObjectRecordTest : public objecttest::EngineObjectTest {
 protected:
  // The creators are reset before the base class tears down, so no registration outlives the test
  // that made it.
  void TearDown() override {
    RegisterObjectCreator(kObjectMesh, nullptr);
    RegisterObjectCreator(kObjectFigure, nullptr);
    EngineObjectTest::TearDown();
  }

  // Encodes under whatever EngContext().formatVersion is set at the call. Each call overwrites the
  // same written.bin, so calling it twice in a row compares fresh output, not stale bytes.
  std::vector<unsigned char> Written(MObject& object) {
    const std::string path = dir_.File("written.bin");
    QFile out(path, Mode::kCreateWrite);
    object.WriteTo(out);
    out.FlushAndClose();
    return testsupport::TempDir::ReadAll(path);
  }
  // Opens the bytes for reading; the stream stays open for later reads.
  QFile& Open(const Bytes& bytes) {
    // Assigning to file_ replaces any stream opened earlier. Keeping the stream in a member lets
    // NextInt go on reading from the position the last ReadObject left.
    file_ = std::make_unique<QFile>(dir_.Write("read.bin", bytes.data), Mode::kRead);
    return *file_;
  }
  // Takes ownership of whatever ReadObject returns. A refused record comes back as nullptr, and
  // the reason is then found in EngContext().
  std::unique_ptr<MObject> Read(const Bytes& bytes) { return std::unique_ptr<MObject>(ReadObject(Open(bytes))); }
  // Starts at 0, so the result is 0 unless ReadInt stores a value into it.
  std::int32_t NextInt() {
    std::int32_t value = 0;
    file_->ReadInt(value);
    return value;
  }

  // Holds written.bin and read.bin, the two files used by Written and Open.
  testsupport::TempDir dir_;
  std::unique_ptr<QFile> file_;
};

// ---- golden bytes -------------------------------------------------------------------

TEST_F(ObjectRecordTest, HeaderWithSettingsRecordsHasItsGoldenBytes) {
  MObject object;
  object.index = 3;
  object.layer = 5;
  object.SetMatrix(Translation(1, 2, 3));
  ShadowInfo& s = object.shadowInfo;
  // Every field its own value, so that two fields written in each other's
  // places show.
  s.shadowMode = 2;
  // A zero is kept in one slot so that a reader leaving a field at its default would not be
  // noticed there; the neighbouring slots all carry distinct non-zero values.
  s.lightKind = 0;
  s.shadowOnly = 1;
  s.projectOnObjects = 7;
  s.blurRadius = 6;
  s.shadowColour = 0x112233;
  s.opacity = 0.75;
  s.shadowValue = -2.5;
  object.flags = 4;
  object.excluded = 1;
  LightInfo& l = object.lightInfo;
  l.lightValueA = 7;
  l.lightValueB = 8;
  l.lightDistance = 50.5;
  l.lightValueC = 9;
  l.lightValueD = 10;
  l.lightValueE = 11;
  l.lightColour = 0xABCDEF;
  l.lightValueF = 12;
  object.extraValue = 99;

  // The packed word is index * 65536 + layer + 2, so index 3 and layer 5 give 3 * 65536 + 7. The
  // matrix takes 128 bytes, 16 doubles.
  const Bytes start = Bytes().Int(1).Int(3 * 65536 + 7).Matrix(Translation(1, 2, 3));
  // The block size excludes its own field: 44 (shadow) + 4 (flags) + 4 (exclusion) + 40 (light) +
  // 4 (extra value) = 96.
  const Bytes block = Bytes()
                          .Int(96)
                          .Append(Bytes().Int(44).Int(2).Int(0).Int(1).Int(7).Int(6).Int(0x112233).Double(0.75).Double(-2.5))
                          .Int(4)
                          .Int(1)
                          .Append(Bytes().Int(40).Int(7).Int(8).Double(50.5).Int(9).Int(10).Int(11).Int(0xABCDEF).Int(12))
                          .Int(99);
  // Format -101 writes the settings block, while -4 stops after the matrix, as the next
  // expectation shows.
  EngContext().formatVersion = -101;
  EXPECT_EQ(Written(object), Bytes(start).Append(block).data);
  // 4 (tag) + 4 (word) + 128 (matrix) + 4 (block size) + 96 (block) = 236.
  EXPECT_EQ(Written(object).size(), 236u);

  EngContext().formatVersion = -4;
  EXPECT_EQ(Written(object), start.data);

  // Read, the same image gives every field back in its place.
  EngContext().formatVersion = -101;
  auto back = Read(Bytes(start).Append(block));
  ASSERT_NE(back, nullptr) << EngContext().failText;
  EXPECT_EQ(back->index, 3);
  EXPECT_EQ(back->layer, 5);
  // A tolerance of 0.0 demands that every double be read back bit for bit.
  EXPECT_TRUE(mathtest::MatrixNear(back->matrix, Translation(1, 2, 3), 0.0));
  const ShadowInfo& rs = back->shadowInfo;
  EXPECT_EQ(rs.shadowMode, 2);
  EXPECT_EQ(rs.lightKind, 0);
  EXPECT_EQ(rs.shadowOnly, 1);
  EXPECT_EQ(rs.projectOnObjects, 7);
  EXPECT_EQ(rs.blurRadius, 6);
  EXPECT_EQ(rs.shadowColour, 0x112233);
  EXPECT_EQ(rs.opacity, 0.75);
  EXPECT_EQ(rs.shadowValue, -2.5);
  EXPECT_EQ(back->flags, 4);
  EXPECT_EQ(back->excluded, 1);
  const LightInfo& rl = back->lightInfo;
  EXPECT_EQ(rl.lightValueA, 7);
  EXPECT_EQ(rl.lightValueB, 8);
  EXPECT_EQ(rl.lightDistance, 50.5);
  EXPECT_EQ(rl.lightValueC, 9);
  EXPECT_EQ(rl.lightValueD, 10);
  EXPECT_EQ(rl.lightValueE, 11);
  EXPECT_EQ(rl.lightColour, 0xABCDEF);
  EXPECT_EQ(rl.lightValueF, 12);
  EXPECT_EQ(back->extraValue, 99);
}

TEST_F(ObjectRecordTest, HeaderReadsBackEverySettingItWrote) {
  MObject object;
  object.index = 12;
  object.layer = 98;
  // A matrix composed of rotation, scale and translation fills every cell, not only the
  // translation row, so the exact comparison covers all 16 values.
  object.SetMatrix(objecttest::Composed(0.5, -0.25, 1.0, {2, 3, 4}, {-7, 8, 9}));
  object.shadowInfo.shadowMode = 3;
  object.shadowInfo.opacity = 0.125;
  object.flags = 1;
  object.excluded = 1;
  object.lightInfo.lightDistance = 7.5;
  object.lightInfo.lightValueF = -3;
  object.extraValue = 42;
  Bytes bytes;
  bytes.data = Written(object);
  auto back = Read(bytes);
  ASSERT_NE(back, nullptr) << EngContext().failText;
  EXPECT_EQ(back->index, 12);
  EXPECT_EQ(back->layer, 98);
  EXPECT_TRUE(mathtest::MatrixNear(back->matrix, object.matrix, 0.0));
  EXPECT_EQ(back->shadowInfo.shadowMode, 3);
  EXPECT_EQ(back->shadowInfo.opacity, 0.125);
  EXPECT_EQ(back->flags, 1);
  EXPECT_EQ(back->excluded, 1);
  EXPECT_EQ(back->lightInfo.lightDistance, 7.5);
  EXPECT_EQ(back->lightInfo.lightValueF, -3);
  EXPECT_EQ(back->extraValue, 42);
}

// ---- the packed word ------------------------------------------------------------------

TEST_F(ObjectRecordTest, PackedWordHoldsIndexAndLayerAndClampsTheLayer) {
  struct Case {
    std::int32_t word;
    int index;
    int layer;
  };
  // Worked through: layer = word % 65536 - 2, clamped to 0..98. For example, 200 gives 198,
  // clamped to 98, and 5 * 65536 + 101 gives 99, clamped to 98.
  const Case cases[] = {
      {3 * 65536 + 7, 3, 5},
      {2, 0, 0},
      {1, 0, 0},             // layer -1
      {200, 0, 98},          // layer 198
      {100, 0, 98},          // layer 98 exactly
      {5 * 65536 + 101, 5, 98},
      {-2 * 65536 + 2, -1, 0},  // the quotient truncates toward zero (floor gives -2)
      {-1, 0, 0},            // remainder -1: layer -3
  };
  for (const Case& c : cases) {
    // A settings block size of 0 is accepted and leaves every setting at its default, so only the
    // packed word matters here.
    auto object = Read(Bytes().Int(1).Int(c.word).Matrix(mathtest::Identity()).Append(Bytes().Int(0)));
    ASSERT_NE(object, nullptr) << c.word;
    EXPECT_EQ(object->index, c.index) << c.word;
    EXPECT_EQ(object->GetLayer(), c.layer) << c.word;
  }
  // And the writer packs index and layer the same way.
  MObject object;
  object.index = 3;
  object.layer = 5;
  EngContext().formatVersion = -4;
  const std::vector<unsigned char> bytes = Written(object);
  // The bytes sit big-endian: 3 * 65536 + 7 is 0x00030007.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 4, bytes.begin() + 8),
            (std::vector<unsigned char>{0x00, 0x03, 0x00, 0x07}));
}

TEST_F(ObjectRecordTest, ReadMatrixAlwaysGetsM33OfOne) {
  engine::MatrixRecord stored = Translation(1, 1, 1);
  // The stored 5.0 must not survive. Row 3 holds the translation, which is why m[3][0] reads back
  // as 1.0.
  stored.m[3][3] = 5.0;
  auto object = Read(Bytes().Int(1).Int(2).Matrix(stored).Int(0));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->matrix.m[3][3], 1.0);
  EXPECT_EQ(object->matrix.m[3][0], 1.0);
}

// ---- newer and older blocks ---------------------------------------------------------------

TEST_F(ObjectRecordTest, LongerBlocksAndRecordsOfNewerWritersAreSteppedOver) {
  struct Case {
    const char* what;
    Bytes block;
  };
  // Each case declares 104 bytes, 8 more than the standard 96. The surplus sits after the extra
  // value, inside a 48-byte light record, or inside a 52-byte shadow record. The reader has to
  // skip it by the stored sizes to land on the marker.
  const Case cases[] = {
      {"a longer block", Bytes()
                             .Int(104)
                             .Append(ShadowRecord())
                             .Int(1)
                             .Int(1)
                             .Append(LightRecord())
                             .Int(77)
                             .Fill(8, 0xEE)},
      {"a longer light record", Bytes()
                                    .Int(104)
                                    .Append(ShadowRecord())
                                    .Int(1)
                                    .Int(1)
                                    .Append(LightRecord(48))
                                    .Fill(8, 0xEE)
                                    .Int(77)},
      {"a longer shadow record", Bytes()
                                     .Int(104)
                                     .Append(ShadowRecord(52))
                                     .Fill(8, 0xEE)
                                     .Int(1)
                                     .Int(1)
                                     .Append(LightRecord())
                                     .Int(77)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Failure state lives in the shared context, so it is cleared before each case. Otherwise a
    // stale failure could pass for one caused by this case.
    EngContext().ClearFailure();
    auto object = Read(HeaderStart(1).Append(c.block).Int(kMarker));
    ASSERT_NE(object, nullptr) << EngContext().failText;
    EXPECT_EQ(object->flags, 1);
    EXPECT_EQ(object->excluded, 1);
    EXPECT_EQ(object->shadowInfo.blurRadius, 4);
    EXPECT_EQ(object->lightInfo.lightValueF, 30);
    EXPECT_EQ(object->extraValue, 77);
    EXPECT_EQ(NextInt(), kMarker);
  }
}

TEST_F(ObjectRecordTest, ShorterBlockHoldsOnlyItsFirstFields) {
  // 52 bytes: the shadow record, the flags and the exclusion.
  auto object = Read(HeaderStart(1).Int(52).Append(ShadowRecord()).Int(1).Int(2).Int(kMarker));
  ASSERT_NE(object, nullptr) << EngContext().failText;
  EXPECT_EQ(object->flags, 1);
  EXPECT_EQ(object->excluded, 0);  // only a stored 1 means excluded
  EXPECT_EQ(object->lightInfo.lightDistance, 100.0);
  EXPECT_EQ(NextInt(), kMarker);
}

TEST_F(ObjectRecordTest, OldFormatHoldsNoBlockAndKeepsTheDefaults) {
  MObject object;
  object.shadowInfo.shadowMode = 2;
  object.flags = 1;
  object.excluded = 1;
  object.lightInfo.lightValueA = 5;
  object.extraValue = 3;
  // Under -4 only the 136 bytes up to the matrix are written, so none of the values set above
  // reach the file.
  EngContext().formatVersion = -4;
  Bytes bytes;
  bytes.data = Written(object);
  ASSERT_EQ(bytes.data.size(), 136u);
  auto back = Read(Bytes(bytes).Int(kMarker));
  ASSERT_NE(back, nullptr);
  // Every field must come back at its default, zero here, not at the value set on the written
  // object.
  EXPECT_EQ(back->shadowInfo.shadowMode, 0);
  EXPECT_EQ(back->flags, 0);
  EXPECT_EQ(back->excluded, 0);
  EXPECT_EQ(back->lightInfo.lightValueA, 0);
  EXPECT_EQ(back->extraValue, 0);
  EXPECT_EQ(NextInt(), kMarker);
}

// ---- corrupt input ----------------------------------------------------------------------

// Each damage is refused by the check meant for it, named in the load
// failure's text: a later check refusing the record instead would hide a
// check that no longer holds.
TEST_F(ObjectRecordTest, CorruptRecordsAreLoadFailuresNeverFatal) {
  // A valid 96-byte block, so that each case below breaks exactly one thing.
  const Bytes fullBlock = Bytes().Int(96).Append(ShadowRecord()).Int(0).Int(0).Append(LightRecord()).Int(0);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* says;  // the refusal of the check that must catch it
  };
  // The sizes, worked through: a 20-byte block is below the 44 of the shadow record. 70 = 44 + 4 +
  // 4 + 18 leaves 18 bytes where the light record needs 40. The case "ends in the block" declares
  // 96 but supplies only 48.
  const Case cases[] = {
      {"type tag 0", HeaderStart(0).Append(fullBlock),
       "object record: unknown object type 0"},
      {"the scene's tag 5", HeaderStart(5).Append(fullBlock),
       "object record: unknown object type 5"},
      {"type tag 7", HeaderStart(7).Append(fullBlock),
       "object record: unknown object type 7"},
      {"a negative tag", HeaderStart(-3).Append(fullBlock),
       "object record: unknown object type -3"},
      {"a mesh tag nobody registered", HeaderStart(4).Append(fullBlock),
       "object record: unknown object type 4"},
      {"no tag at all", Bytes().Fill(2, 0),
       "object record: the file ends inside the record"},
      {"the file ends in the matrix", Bytes().Int(1).Int(2).Fill(50, 0),
       "object header: the file ends inside the record"},
      {"the file ends in the block", HeaderStart(1).Int(96).Append(ShadowRecord()).Int(0),
       "object header: settings block size 96 does not fit the file"},
      {"a negative block size", HeaderStart(1).Int(-4),
       "object header: settings block size -4 does not fit the file"},
      {"a block size beyond the file", HeaderStart(1).Int(1000000).Append(ShadowRecord()),
       "object header: settings block size 1000000 does not fit the file"},
      {"a block too short for the shadow record", HeaderStart(1).Int(20).Fill(20, 0),
       "object header: the settings block is shorter than its fields"},
      {"a block too short for the light record", HeaderStart(1).Int(70).Append(ShadowRecord()).Int(0).Int(0).Fill(18, 0),
       "object header: the settings block is shorter than its fields"},
      {"a shadow record below 44", HeaderStart(1).Int(96).Append(ShadowRecord(40)).Int(0).Int(0).Append(LightRecord()).Int(0),
       "shadow settings record: stored size 40 is below 44"},
      {"a shadow record beyond its block", HeaderStart(1).Int(96).Append(ShadowRecord(0x7FFFFFFF)).Fill(52, 0),
       "shadow settings record: stored size 2147483647 reaches beyond its block"},
      {"a light record below 40", HeaderStart(1).Int(96).Append(ShadowRecord()).Int(0).Int(0).Append(LightRecord(36)).Int(0),
       "light values record: stored size 36 is below 40"},
      {"a light record beyond its block", HeaderStart(1).Int(96).Append(ShadowRecord()).Int(0).Int(0).Append(LightRecord(60)).Int(0).Fill(30, 0),
       "light values record: stored size 60 reaches beyond its block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngContext().ClearFailure();
    std::unique_ptr<MObject> object;
    // The case fails if corrupt input throws, just as it fails if it is accepted.
    EXPECT_NO_THROW(object = Read(c.bytes));
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(FailState(), kEngFailFailed);
    EXPECT_EQ(FailReason(), kEngReasonCorruptFile);
    // The whole text must match, so a refusal by another check, even with the same reason, fails
    // the case.
    EXPECT_EQ(EngContext().failText, c.says);
  }
}

// ---- the factory ------------------------------------------------------------------------

TEST_F(ObjectRecordTest, FactoryCreatesTheClassOfEachBuiltInTag) {
  // kObjectMesh is left out because it has no creator unless a test registers one.
  for (int tag : {kObjectEmpty, kObjectGroup, kObjectGrid}) {
    Bytes bytes = HeaderStart(tag).Append(Bytes().Int(96).Append(ShadowRecord()).Int(0).Int(0).Append(LightRecord()).Int(0));
    if (tag == kObjectGroup) bytes.Int(0).Int(0);  // no children, an empty trailer
    auto object = Read(bytes);
    ASSERT_NE(object, nullptr) << tag << ": " << EngContext().failText;
    EXPECT_EQ(object->GetType(), tag);
    // Each subclass must come only from its own tag. The empty tag must yield neither subclass.
    EXPECT_EQ(dynamic_cast<MGroupObj*>(object.get()) != nullptr, tag == kObjectGroup);
    EXPECT_EQ(dynamic_cast<MGridObj*>(object.get()) != nullptr, tag == kObjectGrid);
  }
}

TEST_F(ObjectRecordTest, FigureIsStoredAsTag6OnlyInTheNewerFormats) {
  RegisterObjectCreator(kObjectMesh, FakeMesh::Create);
  // With nothrow, a failed allocation returns nullptr instead of throwing, and the figure flag is
  // set only when the object exists.
  RegisterObjectCreator(kObjectFigure, [] {
    auto* figure = new (std::nothrow) FakeMesh();
    if (figure != nullptr) figure->figure = true;
    return static_cast<MObject*>(figure);
  });
  for (int version : {-101, -4}) {
    SCOPED_TRACE(version);
    EngContext().formatVersion = version;
    FakeMesh figure({{1, 2, 3}});
    figure.figure = true;
    Bytes bytes;
    bytes.data = Written(figure);
    // Byte 3 is the low byte of the big-endian tag: 6 under -101 and 4, the mesh tag, under -4.
    EXPECT_EQ(bytes.data[3], version == -101 ? 6 : 4);
    auto back = Read(bytes);
    ASSERT_NE(back, nullptr) << EngContext().failText;
    EXPECT_EQ(back->GetType(), kObjectMesh);
    // Both formats read back as a mesh, but only the newer one keeps the figure flag.
    EXPECT_EQ(back->IsBoneObject(), version == -101);
    EXPECT_EQ(static_cast<FakeMesh*>(back.get())->vertices.size(), 1u);
  }
}

TEST_F(ObjectRecordTest, FactoryAnswersNullWhenMemoryRunsOut) {
  // A zero-length block is valid, so the only way for this read to fail is the allocation.
  QFile& file = Open(HeaderStart(1).Int(0));
  {
    // The scope is closed before FailReason is checked, so its effect ends first; the failure must
    // still be recorded afterwards.
    EngAllocFailureScope failNext(1);
    EXPECT_EQ(ReadObject(file), nullptr);
  }
  EXPECT_EQ(FailReason(), kEngReasonOutOfMemory);
}

TEST_F(ObjectRecordTest, ObjectWhoseReaderFailsIsDeleted) {
  RegisterObjectCreator(kObjectMesh, FakeMesh::Create);
  // A registered class's own part fails: its vertex count is beyond the file.
  QFile& file = Open(HeaderStart(4).Append(Bytes().Int(96).Append(ShadowRecord()).Int(0).Int(0).Append(LightRecord()).Int(0)).Int(1000));
  const EngAllocStats before = EngAllocationStats();
  EXPECT_EQ(ReadObject(file), nullptr);
  const EngAllocStats after = EngAllocationStats();
  EXPECT_EQ(FailReason(), kEngReasonCorruptFile);
  // Equal growth in allocations and frees shows that the object created before its reader failed
  // was freed again.
  EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);
}

// ---- nesting ------------------------------------------------------------------------------

// Groups nested `depth` deep (the outermost at depth 1) around one empty
// object, as the writer lays them out under the newer formats.
Bytes NestedGroups(int depth) {
  // The same valid 96-byte block is used for every level.
  const Bytes block = Bytes().Int(96).Append(ShadowRecord()).Int(0).Int(0).Append(LightRecord()).Int(0);
  Bytes bytes;
  // The Int(1) after each group's block is its child count: one child, the next group or finally
  // the empty object.
  for (int level = 0; level < depth; ++level) bytes.Append(HeaderStart(kObjectGroup)).Append(block).Int(1);
  bytes.Append(HeaderStart(kObjectEmpty)).Append(block);
  // One trailer per group, all written after the innermost object, matching the order of the
  // factory test's single group.
  for (int level = 0; level < depth; ++level) bytes.Int(0);  // each group's empty trailer
  return bytes;
}

// Every walk over an object tree (reading, writing, copying, freeing) goes
// one call deeper a level: records nested past the bound are refused as a
// corrupt file before the stack can run out, and a tree at the bound reads,
// writes back the same bytes, copies and frees. A file of groups nested
// 40,000 deep once crashed the reader.
TEST_F(ObjectRecordTest, GroupsNestedPastTheBoundAreLoadFailures) {
  struct Case {
    int depth;
    bool read;
  };
  // One level below the bound must still read, while the bound itself and a depth far past it must
  // be refused.
  for (const Case c : {Case{1, true}, Case{kDeepestObjectNesting - 1, true}, Case{kDeepestObjectNesting, false},
                       Case{40000, false}}) {
    SCOPED_TRACE(c.depth);
    EngContext().ClearFailure();
    const Bytes bytes = NestedGroups(c.depth);
    // Only when the environment variable is set, and only for the first refused depth, are these
    // bytes saved to the directory it names.
    if (const char* keep = std::getenv("PENNET_WRITE_RECORD_REGRESSIONS"); keep && c.depth == kDeepestObjectNesting) {
      // The object_records target: a first byte choosing the newer format.
      std::vector<unsigned char> input{3};
      input.insert(input.end(), bytes.data.begin(), bytes.data.end());
      testsupport::WriteText(std::string(keep) + "/groups_nested_past_the_bound", std::string(input.begin(), input.end()));
    }
    std::unique_ptr<MObject> object = Read(bytes);
    ASSERT_EQ(object != nullptr, c.read) << EngContext().failText;
    if (!c.read) {
      EXPECT_EQ(FailReason(), kEngReasonCorruptFile);
      EXPECT_NE(EngContext().failText.find("nested deeper than " + std::to_string(kDeepestObjectNesting)),
                std::string::npos)
          << EngContext().failText;
      continue;
    }
    EXPECT_EQ(FailState(), kEngFailNone);
    // The tree that was read writes back exactly the bytes it came from, and so does its clone.
    EXPECT_EQ(Written(*object), bytes.data);
    std::unique_ptr<MObject> copy(object->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Written(*copy), bytes.data);
  }
  // Reading on after a refusal starts from the top again.
  EngContext().ClearFailure();
  // Depth 3 is far below the bound, so a refusal here could only come from state left over by the
  // refused cases above.
  EXPECT_NE(Read(NestedGroups(3)), nullptr) << EngContext().failText;
}

}  // namespace object_record_test
