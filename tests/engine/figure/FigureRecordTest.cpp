// The figure record and the pose record: written and read back, read from
// bytes built by hand, and damaged records refused as load failures.
#include <cstring>
#include <functional>

#include "FigureTestSupport.h"
#include "engine/core/EngMath.h"
#include "engine/core/MGridObj.h"
#include "engine/core/QFile.h"
#include "support/TempDir.h"

namespace figuretest {
namespace {

using namespace engine;
using objecttest::Bytes;

class FigureRecordTest : public FigureTest {
 protected:
  template <class Write>
  std::vector<unsigned char> Written(Write write) {
    // Writes through a file in the temp directory and returns its bytes; the inner scope closes
    // the file before it is read back.
    const std::string path = dir_.File("written.bin");
    {
      QFile out(path, platform::File::Mode::kCreateWrite);
      write(out);
      out.FlushAndClose();
    }
    return testsupport::TempDir::ReadAll(path);
  }
  std::vector<unsigned char> WriteFigure(MBoneObj& figure) {
    int counter = 0;
    // Writing needs indices assigned from a counter; the index is set back to 0 once the bytes are
    // written.
    figure.AssignIndex(counter);
    auto bytes = Written([&](QFile& out) { figure.WriteTo(out); });
    figure.SetIndex(0);
    return bytes;
  }
  // The figure the object factory reads from the bytes; the whole file
  // must be read.
  std::unique_ptr<MBoneObj> ReadFigure(const std::vector<unsigned char>& bytes) {
    QFile in(dir_.Write("image.bin", bytes), platform::File::Mode::kRead);
    // A null object means the read failed; the tests then look at the fail reason.
    MObject* object = ReadObject(in);
    if (object == nullptr) return nullptr;
    EXPECT_TRUE(object->IsBoneObject());
    EXPECT_EQ(object->GetType(), kObjectMesh);
    EXPECT_EQ(in.BytesLeft(), 0) << "bytes left unread";
    // The caller takes ownership of the object read.
    return std::unique_ptr<MBoneObj>(static_cast<MBoneObj*>(object));
  }
  testsupport::TempDir dir_;
};

// The chain's figure with pose additions and a carried block.
void Decorate(MBoneObj& f) {
  f.addPose.AddEntry(-1, 1, 0);   // a bone pin
  f.addPose.AddEntry(-1, -1, 2);  // a world pin
  f.addPose.AddEntry(2, -1, 0);   // a pair pin
  // Sets the vector and weight of entry 1, the world pin added above.
  f.addPose.SetEntry(1, -1, -1, 2, {1, 2, 3}, 0.75);
  // Two length ratios, the second 1.5, which the read-back test looks for.
  f.addPose.ResizeRatioList(2);
  f.addPose.ratios[1] = 1.5;
  f.addPose.SetEnabled(true);
  f.addPose.skeletonKind = 1;
  f.addPose.extraIndex = 4;
  f.extraByteCount = 3;
  // The carried bytes are allocated with EngAlloc and held by the figure's pointer and count.
  f.extraBytes = static_cast<unsigned char*>(EngAlloc(3));
  std::memcpy(f.extraBytes, "abc", 3);
  MatrixRecord m;
  MUtilIdentity(m);
  m.m[3][0] = 7;
  f.extraMatrices.Add(m);
  // A value of its own in the second extra matrix, so the read-back shows it kept.
  f.extraMatrixB.m[2][1] = 0.5;
  (*f.skinRecords)[3].locked = 1;
  (*f.bones)[1].excluded = 1;
  (*f.bones)[0].twist = 0.25;
}

TEST_F(FigureRecordTest, ACloneWorksOnItsOwnSkeleton) {
  Chain chain = MakeChain();
  (*chain.figure->undoRestPositions)[0] = {9, 9, 9};
  // Before cloning, the first undo rest position was overwritten with 9, 9, 9; the clone's undo
  // rest positions must still equal its own rest positions.
  std::unique_ptr<MBoneObj> clone(static_cast<MBoneObj*>(chain.figure->Clone()));
  ASSERT_NE(clone, nullptr);
  int i = 0;
  // Bone i must point at the clone's own line i, and the bone count must equal the line count.
  for (MLine* line : clone->lines) EXPECT_EQ((*clone->bones)[i++].line, line);
  EXPECT_EQ(i, clone->bones->count);
  for (int k = 0; k < clone->restPositions->count; ++k)
    EXPECT_EQ(MUtilDistance((*clone->restPositions)[k], (*clone->undoRestPositions)[k]), 0.0);
  // Only the first 40 characters of the two dumps are compared.
  EXPECT_EQ(DumpFigureData(*clone).substr(0, 40), DumpFigureData(*chain.figure).substr(0, 40));
  EXPECT_TRUE(clone->IsBoneObject());
  EXPECT_EQ(clone->GetType(), kObjectMesh);
}

TEST_F(FigureRecordTest, FindsTheFirstFigureInATree) {
  Chain chain = MakeChain();
  MGroupObj outer;
  outer.AddChild(new MMeshObj());
  // A group holding only a plain mesh answers null; the chain's group answers its figure.
  EXPECT_EQ(FindBoneObj(&outer), nullptr);
  EXPECT_EQ(FindBoneObj(chain.group.get()), chain.figure);
}

// A file may put objects of any kind ahead of a figure in its group (the
// reader accepts empty objects and grids anywhere): the figure is still
// found, and a tree holding none answers null.
TEST_F(FigureRecordTest, FindsTheFigureBehindObjectsOfEveryKind) {
  const std::function<MObject*()> makers[] = {
      [] { return new MObject(); },
      [] { return new MGridObj(); },
      [] { return new MGroupObj(); },
      [] { return new MMeshObj(); },
  };
  for (const auto& make : makers) {
    Chain chain = MakeChain();
    MObject* ahead = make();
    // The trace names the object kind in any failure inside the loop.
    SCOPED_TRACE(ahead->GetType());
    PtrArray children;
    chain.group->GetChildren(children);
    // Every child is removed and added back after the new object, which so sits first in the
    // group.
    for (int i = 0; i < children.count; ++i) chain.group->RemoveChild(static_cast<MObject*>(children[i]));
    ASSERT_TRUE(chain.group->AddChild(ahead));
    for (int i = 0; i < children.count; ++i) ASSERT_TRUE(chain.group->AddChild(static_cast<MObject*>(children[i])));
    EXPECT_EQ(FindBoneObj(chain.group.get()), chain.figure);
    // The object by itself holds no figure.
    EXPECT_EQ(FindBoneObj(ahead), nullptr);
    MGroupObj alone;
    alone.AddChild(make());
    // A group whose only child is of this kind answers null.
    EXPECT_EQ(FindBoneObj(&alone), nullptr);
  }
}

TEST_F(FigureRecordTest, AFigureReadsBackAsItWasWritten) {
  Chain chain = MakeChain();
  Decorate(*chain.figure);
  const auto bytes = WriteFigure(*chain.figure);
  std::unique_ptr<MBoneObj> read = ReadFigure(bytes);
  // The engine's failure text is shown if the read failed.
  ASSERT_NE(read, nullptr) << EngContext().failText;
  // The deform matrices are rebuilt from the joints, as they were.
  EXPECT_EQ(DumpFigureData(*read), DumpFigureData(*chain.figure));
  // All three pins, the bone, world and pair pin, come back.
  EXPECT_EQ(read->addPose.GetEntryCount(), 3);
  EXPECT_EQ(read->addPose.skeletonKind, 1);
  EXPECT_EQ(read->addPose.extraIndex, 4);
  ASSERT_EQ(read->addPose.ratios.count, 2);
  EXPECT_EQ(read->addPose.ratios[1], 1.5);
  ASSERT_EQ(read->extraByteCount, 3);
  EXPECT_EQ(std::memcmp(read->extraBytes, "abc", 3), 0);
  ASSERT_EQ(read->extraMatrices.count, 1);
  EXPECT_EQ(read->extraMatrices[0].m[3][0], 7);
  EXPECT_EQ(read->extraMatrixB.m[2][1], 0.5);
  // Every bone read is marked changed, and its undo matrix and undo twist equal the current ones.
  for (int i = 0; i < read->bones->count; ++i) {
    EXPECT_EQ((*read->bones)[i].changed, 1);
    EXPECT_TRUE(MUtilMatrixEqual((*read->bones)[i].undoPosedMatrix, (*read->bones)[i].posedMatrix));
    EXPECT_EQ((*read->bones)[i].undoTwist, (*read->bones)[i].twist);
  }
  // Writing the figure read gives the same figure block after its mesh
  // record (the mesh reader may complete the mesh part, with a default
  // material for instance).
  auto meshSize = [&](MBoneObj& f) {
    int c = 0;
    f.AssignIndex(c);
    return Written([&](QFile& out) { f.MMeshObj::WriteTo(out); }).size();
  };
  const auto again = WriteFigure(*read);
  const std::vector<unsigned char> tail0(bytes.begin() + meshSize(*chain.figure), bytes.end());
  const std::vector<unsigned char> tail1(again.begin() + meshSize(*read), again.end());
  // The figure blocks must match byte for byte even where the mesh parts differ.
  EXPECT_EQ(tail1, tail0);
}

TEST_F(FigureRecordTest, WritingPutsPinsOfTheKeptKindsFirst) {
  Chain chain = MakeChain();
  Decorate(*chain.figure);
  std::unique_ptr<MBoneObj> read = ReadFigure(WriteFigure(*chain.figure));
  ASSERT_NE(read, nullptr);
  // In memory: bone pin, world pin, pair pin; on disk the world pin last.
  EXPECT_GE(read->addPose.entryKeys[0], 0);
  EXPECT_GE(read->addPose.entryKeys[1], 0);
  EXPECT_LT(read->addPose.entryKeys[2], 0);
}

TEST_F(FigureRecordTest, AHandBuiltFigureRecordReadsAsLaidOut) {
  Chain chain = MakeChain();
  int counter = 0;
  chain.figure->AssignIndex(counter);
  Bytes image;
  // The image starts with the mesh part exactly as the figure's base writer lays it out.
  image.data = Written([&](QFile& out) { chain.figure->MMeshObj::WriteTo(out); });
  MatrixRecord posed;
  MUtilIdentity(posed);
  posed.m[3][1] = 0.5;
  image.Int(0).Int(2);                                  // rig kind, skin bound (2 reads as set)
  image.Int(1).Int(2);                                  // one skin record of two influences
  image.Int(0).Double(0.25).Double(0.5).Int(1).Double(0.75).Double(0.125).Int(3);  // locked 3: set
  image.Int(1).Double(1).Double(2).Double(3);           // one rest position
  // Each bone record below takes 212 bytes: six doubles of rest start and end (48), four doubles
  // with radius and twist as the third and fourth (32), a 128-byte matrix and one int.
  image.Int(2);                                         // two bones
  for (int b = 0; b < 2; ++b) {
    // Rest start y is the bone's index and rest end y one more, so bone 1 reads 1 and 2.
    image.Double(0).Double(b).Double(0).Double(0).Double(b + 1).Double(0);
    // The last int is 2 for bone 0 and -1 for bone 1; both must read as not excluded.
    image.Double(0.1).Double(0.9).Double(0.3 + b).Double(0.01 * b).Matrix(posed).Int(b == 0 ? 2 : -1);
  }
  Bytes additions;
  additions.Int(0).Int(1).Int(1).Int(-1).Double(0).Double(0).Double(0);  // leading int set below
  additions.Int(1).Int(5).Int(2).Double(1).Double(0).Double(0).Double(1.0);  // one bone pin
  // The size word 32 counts the bytes after it: the ratio count and two ratios (20) and three ints
  // (12).
  additions.Int(16 + 8 * 2).Int(2).Double(1.0).Double(2.0).Int(1).Int(7).Int(0);
  const int a = static_cast<int>(additions.data.size());
  // The additions come to 120 bytes; writing that into byte 3 turns the leading zero word into
  // 120.
  additions.data[3] = static_cast<unsigned char>(a);
  Bytes carried;
  MatrixRecord identity;
  MUtilIdentity(identity);
  // The carried block is a count of 3, three bytes, a count of 1 and three matrices.
  carried.Int(3).Fill(3, 'x').Int(1).Matrix(identity).Matrix(identity).Matrix(identity);
  const int b = static_cast<int>(carried.data.size());
  // 4 + 3 + 4 + 3 × 128 = 395, which is 264 + 3 + 128.
  ASSERT_EQ(b, 264 + 3 + 128);
  // The size word counts everything after it: 120 + 395 + 8 = 523; the reader must skip the 8
  // unknown bytes, since ReadFigure expects the file read to its end.
  image.Int(a + b + 8).Append(additions).Append(carried).Fill(8, 0xEE);  // 8 bytes of a newer writer

  std::unique_ptr<MBoneObj> read = ReadFigure(image.data);
  ASSERT_NE(read, nullptr) << EngContext().failText;
  EXPECT_EQ(read->rigKind, 0);
  // The skin-bound word of 2 reads back as 1.
  EXPECT_EQ(read->skinBound, 1);
  ASSERT_EQ(read->skinRecords->count, 1);
  const SkinRecord& r = (*read->skinRecords)[0];
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.bones[1], 1);
  EXPECT_EQ(r.weights[1], 0.75);
  EXPECT_EQ(r.params[1], 0.125);
  // The locked word of 3 reads back as 1.
  EXPECT_EQ(r.locked, 1);
  ASSERT_EQ(read->restPositions->count, 1);
  // The undo rest positions are read as copies of the rest positions, so z is 3.
  EXPECT_EQ((*read->undoRestPositions)[0].z, 3);
  EXPECT_EQ((*read->bones)[0].excluded, 0) << "2 is even";
  EXPECT_EQ((*read->bones)[1].excluded, 0) << "-1 is negative";
  EXPECT_EQ((*read->bones)[1].radius, 1.3);
  EXPECT_EQ((*read->bones)[1].posedMatrix.m[3][1], 0.5);
  // The bone's other fields, each its own value.
  EXPECT_EQ((*read->bones)[1].restStart.y, 1);
  EXPECT_EQ((*read->bones)[1].restEnd.y, 2);
  EXPECT_EQ((*read->bones)[1].twist, 0.01);
  EXPECT_EQ(read->addPose.GetEntryCount(), 1);
  EXPECT_EQ(read->addPose.skeletonKind, 1);
  EXPECT_EQ(read->addPose.extraIndex, 7);
  EXPECT_EQ(read->extraByteCount, 3);
}

TEST_F(FigureRecordTest, DamagedFigureRecordsAreLoadFailures) {
  Chain chain = MakeChain();
  int counter = 0;
  chain.figure->AssignIndex(counter);
  // Every case appends its damaged figure block to this same valid mesh part.
  const std::vector<unsigned char> mesh = Written([&](QFile& out) { chain.figure->MMeshObj::WriteTo(out); });
  struct Case {
    const char* what;
    Bytes tail;
  };
  std::vector<Case> cases;
  // One skin record claiming five influences is refused.
  cases.push_back({"five influences", Bytes().Int(1).Int(0).Int(1).Int(5)});
  cases.push_back({"a negative count", Bytes().Int(1).Int(0).Int(-3)});
  // A million records cannot fit in the bytes left, so the count itself is refused.
  cases.push_back({"a count beyond the file", Bytes().Int(1).Int(0).Int(1000000)});
  // A skin record whose one influence names bone 9 is refused.
  cases.push_back({"a bone the figure lacks", Bytes().Int(1).Int(0).Int(1).Int(1).Int(9).Double(1).Double(0).Int(0)
                                                  .Int(0).Int(0).Int(0)});
  // Bone 0 of a figure without bone records: one past the last.
  cases.push_back({"a bone one past the last", Bytes().Int(1).Int(0).Int(1).Int(1).Int(0).Double(1).Double(0).Int(0)
                                                   .Int(0).Int(0).Int(0)});
  cases.push_back({"one bone for two lines", [] {
                     Bytes b;
                     // No skin records, no rest positions, one bone as 212 zero bytes (one full
                     // bone record) and a final zero, while the chain has two lines.
                     b.Int(1).Int(0).Int(0).Int(0).Int(1).Fill(212, 0).Int(0);
                     return b;
                   }()});
  cases.push_back({"a negative carried size", Bytes().Int(1).Int(0).Int(0).Int(0).Int(0).Int(300)
                                                  .Int(64).Int(1).Int(0).Int(-1).Fill(24, 0).Int(0).Int(16).Int(0)
                                                  .Int(-1).Int(-1).Int(0).Int(-5).Fill(232, 0)});
  for (const Case& c : cases) {
    // The failure is cleared first, so each case's reason is its own.
    EngContext().ClearFailure();
    Bytes image;
    image.data = mesh;
    image.Append(c.tail);
    std::unique_ptr<MBoneObj> read = ReadFigure(image.data);
    EXPECT_EQ(read, nullptr) << c.what;
    EXPECT_EQ(FailReason(), kEngReasonCorruptFile) << c.what;
  }
}

TEST_F(FigureRecordTest, APoseReadsBackAndAHandBuiltOneReadsAsLaidOut) {
  Chain chain = MakeChain();
  Decorate(*chain.figure);
  MPose pose;
  chain.figure->GetPose(pose);
  int size = 0;
  // Measures the record first; the file written must have exactly that length.
  pose.WriteTo(nullptr, &size, 0, nullptr);
  const auto bytes = Written([&](QFile& out) { pose.WriteTo(&out, nullptr, size, nullptr); });
  EXPECT_EQ(static_cast<int>(bytes.size()), size);
  MPose read;
  {
    QFile in(dir_.Write("pose.bin", bytes), platform::File::Mode::kRead);
    // A record of the current version answers its size.
    EXPECT_EQ(read.ReadFrom(in), size);
    EXPECT_EQ(in.BytesLeft(), 0);
  }
  EXPECT_TRUE(PoseHeaderEqual(read.header, pose.header));
  ASSERT_EQ(read.BoneCount(), 2);
  EXPECT_EQ(read.bones[1].end.y, 2);
  EXPECT_EQ(read.addPose.GetEntryCount(), 3);

  // Version 1: no size word and no additions.
  Bytes v1;
  // A record starting with version 1, with its header words following.
  v1.Int(1).Int(3);
  v1.Int(1);
  // Header words 1 to 15 hold their index, except word 11, which holds 0.
  for (int i = 1; i < 16; ++i) v1.Int(i == 11 ? 0 : i);
  // One bone: rest start and end, three ints, then the three angles.
  v1.Double(0).Double(0).Double(0).Double(0).Double(1).Double(0).Int(0).Int(0).Int(0);
  v1.Double(0.5).Double(-0.25).Double(1.0);
  MPose old;
  {
    QFile in(dir_.Write("v1.bin", v1.data), platform::File::Mode::kRead);
    // A version 1 record answers 0 rather than a size, yet all of it is read.
    EXPECT_EQ(old.ReadFrom(in), 0);
    EXPECT_EQ(in.BytesLeft(), 0);
  }
  ASSERT_EQ(old.BoneCount(), 1);
  EXPECT_EQ(old.bones[0].angles[1], -0.25);
  // With no additions the skeleton kind reads as -1.
  EXPECT_EQ(old.addPose.skeletonKind, -1);
  EXPECT_EQ(old.header.values[5], 5);
  EXPECT_EQ(FailState(), 0);
}

// A pose record of the current version built by hand, with a value of its
// own in every field (the header's sixteen words, both bones' rest points
// and angles, and every field of its additions: one pin of each kind and
// two length ratios): read, each lands in its place; written, the same
// bytes.
TEST_F(FigureRecordTest, APoseRecordHasItsLayout) {
  Bytes additions;
  // The additions' first word, 160, is the whole block's size including that word.
  additions.Int(160).Int(11).Int(1).Int(3).Double(0.5).Double(0.25).Double(0.125);
  additions.Int(1).Int(200004).Int(6).Double(1.5).Double(2.5).Double(3.5).Double(0.75);
  // This size word counts the 72 bytes after it: the ratio count and two ratios (20), the skeleton
  // kind and extra index (8) and the second pin (44).
  additions.Int(16 + 8 * 2 + 40).Int(2).Double(1.25).Double(1.75).Int(1).Int(7);
  additions.Int(1).Int(-2).Int(8).Double(4.5).Double(5.5).Double(6.5).Double(0.625);
  ASSERT_EQ(additions.data.size(), 160u);
  Bytes image;
  // The third word, 396, is the whole record's size, which ReadFrom answers.
  image.Int(3).Int(3).Int(396);
  for (int i = 0; i < 16; ++i) image.Int(i == 0 ? 2 : 100 + i);
  image.Double(0.1).Double(0.2).Double(0.3).Double(0.4).Double(0.5).Double(0.6);  // bone 0: start, end
  image.Double(0.7).Double(0.8).Double(0.9).Double(1.1).Double(1.2).Double(1.3);  // bone 1
  image.Int(0).Int(0).Int(0);
  image.Double(0.01).Double(0.02).Double(0.03).Double(0.04).Double(0.05).Double(0.06);
  image.Int(160).Append(additions);
  // 12 + 64 header bytes + 96 of rest points + 12 + 48 of angles + 4 + 160 = 396.
  ASSERT_EQ(image.data.size(), 396u);

  MPose pose;
  {
    QFile in(dir_.Write("pose.bin", image.data), platform::File::Mode::kRead);
    EXPECT_EQ(pose.ReadFrom(in), 396);
    EXPECT_EQ(in.BytesLeft(), 0);
  }
  ASSERT_EQ(FailState(), 0) << EngContext().failText;
  EXPECT_EQ(pose.header.values[0], 2);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(pose.header.values[i], 100 + i) << "header word " << i;
  ASSERT_EQ(pose.BoneCount(), 2);
  const double rest[2][6] = {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, {0.7, 0.8, 0.9, 1.1, 1.2, 1.3}};
  const double angles[2][3] = {{0.01, 0.02, 0.03}, {0.04, 0.05, 0.06}};
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(::testing::Message() << "bone " << b);
    const PoseBoneRecord& bone = pose.bones[b];
    EXPECT_EQ(bone.start.x, rest[b][0]);
    EXPECT_EQ(bone.start.y, rest[b][1]);
    EXPECT_EQ(bone.start.z, rest[b][2]);
    EXPECT_EQ(bone.end.x, rest[b][3]);
    EXPECT_EQ(bone.end.y, rest[b][4]);
    EXPECT_EQ(bone.end.z, rest[b][5]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bone.angles[k], angles[b][k]) << "angle " << k;
  }
  const MAddPose& a = pose.addPose;
  EXPECT_EQ(a.reservedWord, 11);
  EXPECT_EQ(a.flags, 1);
  EXPECT_EQ(a.offsetVertex, 3);
  EXPECT_EQ(a.offsetVector.x, 0.5);
  EXPECT_EQ(a.offsetVector.y, 0.25);
  EXPECT_EQ(a.offsetVector.z, 0.125);
  ASSERT_EQ(a.GetEntryCount(), 2);
  int joint = 0, bone = 0, vertex = 0;
  PointRecord vector;
  double weight = 0;
  a.GetEntry(0, &joint, &bone, &vertex, &vector, &weight);
  EXPECT_EQ(joint, 4);
  EXPECT_EQ(vertex, 6);
  EXPECT_EQ(vector.x, 1.5);
  EXPECT_EQ(vector.y, 2.5);
  EXPECT_EQ(vector.z, 3.5);
  EXPECT_EQ(weight, 0.75);
  a.GetEntry(1, &joint, &bone, &vertex, &vector, &weight);
  EXPECT_EQ(bone, -2);
  EXPECT_EQ(vertex, 8);
  EXPECT_EQ(vector.x, 4.5);
  EXPECT_EQ(vector.z, 6.5);
  EXPECT_EQ(weight, 0.625);
  ASSERT_EQ(a.ratios.count, 2);
  EXPECT_EQ(a.ratios[0], 1.25);
  EXPECT_EQ(a.ratios[1], 1.75);
  EXPECT_EQ(a.skeletonKind, 1);
  EXPECT_EQ(a.extraIndex, 7);

  // Writing with size 396 gives back the hand-built bytes exactly.
  EXPECT_EQ(Written([&](QFile& out) { pose.WriteTo(&out, nullptr, 396, nullptr); }), image.data);
}

TEST_F(FigureRecordTest, AdditionBlocksOfOlderAndDamagedWritersRead) {
  // A block size of 0 ends the record after the first entries.
  Bytes old;
  // The size word 48 covers the whole block, which ReadFrom answers.
  old.Int(48).Int(1).Int(0).Int(-1).Double(0).Double(0).Double(0).Int(0).Int(0);
  MAddPose a;
  a.Reset(true);
  {
    QFile in(dir_.Write("old.bin", old.data), platform::File::Mode::kRead);
    EXPECT_EQ(a.ReadFrom(in), 48);
    EXPECT_EQ(in.BytesLeft(), 0);
  }
  // A block ending there leaves no ratios and the skeleton kind at -1.
  EXPECT_EQ(a.ratios.count, 0);
  EXPECT_EQ(a.skeletonKind, -1);
  // A block too short for its ratio count is refused, not over-read.
  Bytes bad;
  // The inner size of 12 is too small for a count of 3 ratios, whose doubles alone need 24 bytes.
  bad.Int(48).Int(1).Int(0).Int(-1).Double(0).Double(0).Double(0).Int(0).Int(12).Int(3).Double(1).Double(1);
  MAddPose b;
  b.Reset(true);
  {
    QFile in(dir_.Write("bad.bin", bad.data), platform::File::Mode::kRead);
    // Only the fail reason is checked here, not the value answered.
    b.ReadFrom(in);
  }
  EXPECT_EQ(FailReason(), kEngReasonCorruptFile);
}

}  // namespace
}  // namespace figuretest
