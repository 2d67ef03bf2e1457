// Layers and the stored scene: layer flags, groups of layers, moving,
// deleting and spreading layers, the layer backup, the layer-name block
// (with its clamps), and the scene record written and read, byte for byte
// and through hand-built images of older and damaged files.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/SceneTestSupport.h"
#include "engine/core/QFile.h"
#include "support/TempDir.h"

namespace scene_layer_record_test {

using engine::LayerRecord;
using engine::MDocObj;
using engine::MGroupObj;
using engine::MObject;
using engine::PointRecord;
using objecttest::Bytes;
using objecttest::Image;
using scenetest::DumpScene;

// Fixture for the layer and record tests. Written and Open both go through the one temporary
// directory in dir_, so a test can write bytes with a scene's writer and read them back, or read
// an image it built by hand. Flags turns a layer's five flags into a string of digits for compact
// checks.
class SceneLayerTest : public scenetest::SceneTest {
 protected:
  // Returns the bytes the callback writes to a file in dir_, as gathered by
  // scenetest::WrittenBytes.
  std::vector<unsigned char> Written(const std::function<void(engine::QFile&)>& write) {
    return scenetest::WrittenBytes(dir_, write);
  }
  // Every call writes its bytes under the same name, image.bin, and returns that file opened for
  // reading.
  std::unique_ptr<engine::QFile> Open(const std::vector<unsigned char>& bytes) {
    return std::make_unique<engine::QFile>(dir_.Write("image.bin", bytes), platform::File::Mode::kRead);
  }
  // The digits come in the order visible, editable, group head, spare, mirror. For example,
  // "01100" is a hidden, editable group head and "11001" is a visible, editable mirror layer.
  static std::string Flags(const MDocObj& scene, int i) {
    const LayerRecord& r = scene.GetLayerRecord(i);
    return std::to_string(r.visible) + std::to_string(r.editable) + std::to_string(r.groupHead) +
           std::to_string(r.spareFlag) + std::to_string(r.mirror);
  }
  // The temporary directory that holds image.bin and whatever WrittenBytes writes.
  testsupport::TempDir dir_;
};

// ---- flags and groups -------------------------------------------------------------------

TEST_F(SceneLayerTest, FlagTypesRaiseTheCountAndCascadeOverGroupMembers) {
  MDocObj scene;
  // Setting any flag on layer 5 of a new scene creates layers 1 to 5, so the count becomes 6.
  scene.SetLayerFlag(5, engine::kLayerSpare, 1, false);
  EXPECT_EQ(scene.GetLayerCount(), 6);
  // The combined type clears both visible and editable at once, which "00000" shows.
  scene.SetLayerFlag(0, engine::kLayerVisibleEditable, 0, false);
  EXPECT_EQ(Flags(scene, 0), "00000");
  scene.SetLayerFlag(0, engine::kLayerEditable, 1, false);
  EXPECT_EQ(Flags(scene, 0), "01000");
  scene.SetLayerFlag(0, 9, 1, false);  // no such type
  EXPECT_EQ(Flags(scene, 0), "01000");

  // 3 heads 4 and 5; 6 heads 7.
  scene.SetLayerFlag(3, engine::kLayerGroupHead, 1, false);
  // Layer 6 being a head ends the group of 3 at layer 5. So 3's group is 4 and 5, and 6's group is
  // 7.
  scene.SetLayerFlag(6, engine::kLayerGroupHead, 1, false);
  scene.SetLayerFlag(7, engine::kLayerVisible, 1, false);
  // With the last argument true the change cascades. Layers 3, 4 and 5 lose visibility, while 6
  // and 7, past the next head, keep it. Layer 5 still shows the spare flag set at the start.
  scene.SetLayerFlag(3, engine::kLayerVisible, 0, true);
  EXPECT_EQ(Flags(scene, 3), "01100");
  EXPECT_EQ(Flags(scene, 4), "01000");
  EXPECT_EQ(Flags(scene, 5), "01010");
  EXPECT_EQ(Flags(scene, 6), "11100");
  EXPECT_EQ(Flags(scene, 7), "11000");
  // Without the cascade only the head changes, as layer 4 staying hidden shows.
  scene.SetLayerFlag(3, engine::kLayerVisible, 1, false);
  EXPECT_EQ(Flags(scene, 4), "01000");

  // The table reports a head visible only when all its members are.
  int count = 0, current = 0;
  LayerRecord table[engine::kLayerCount];
  // Fills the count, the current layer and one record per layer; the array has room for every
  // layer the scene can hold.
  scene.GetLayerTable(count, current, table);
  EXPECT_EQ(count, 8);
  // Layer 3's own visible flag was set again above, yet the table reports it hidden because
  // members 4 and 5 are not visible.
  EXPECT_EQ(table[3].visible, 0);
  scene.SetLayerFlag(4, engine::kLayerVisible, 1, false);
  scene.SetLayerFlag(5, engine::kLayerVisible, 1, false);
  // Only member 5 is mirrored. The table then reports head 3 mirrored although its own flag stays
  // 0, and head 6, with no mirrored member, reads 0.
  scene.SetLayerFlag(5, engine::kLayerMirror, 1, false);
  scene.GetLayerTable(count, current, table);
  EXPECT_EQ(table[3].visible, 1);
  EXPECT_EQ(table[3].mirror, 1);
  EXPECT_EQ(table[6].mirror, 0);

  // Index 99 is past the last layer the table allows, so the call ends in a fatal exit instead of
  // creating layers.
  EXPECT_TRUE(EndsInFatalExit([&] { scene.SetLayerFlag(99, engine::kLayerVisible, 1, false); }));
}

TEST_F(SceneLayerTest, TheTableCountsObjectsAndCoversEveryLayerInUse) {
  MDocObj scene;
  // Objects on layers 4 and 1 raise the layer count to 5, covering indexes 0 to 4. The table
  // counts two objects on layer 4 and one on layer 1, and each record's index equals its position.
  Add(scene, Tetra(), 4);
  Add(scene, Tetra(), 4);
  Add(scene, Tetra(), 1);
  int count = 0, current = 0;
  LayerRecord table[engine::kLayerCount];
  scene.GetLayerTable(count, current, table);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(scene.GetLayerCount(), 5);
  EXPECT_EQ(table[4].objectCount, 2);
  EXPECT_EQ(table[1].objectCount, 1);
  EXPECT_EQ(table[4].index, 4);
}

TEST_F(SceneLayerTest, AddLayerStopsAtNinetyNine) {
  MDocObj scene;
  // A new scene already has layer 0, so AddLayer returns 1, 2 and so on up to kLayerCount - 1,
  // naming each new layer "Layer". The next call finds the table full, returns -1 and leaves the
  // count at 99.
  for (int i = 1; i < engine::kLayerCount; ++i) EXPECT_EQ(scene.AddLayer(0), i);
  EXPECT_STREQ(scene.GetLayerRecord(98).name, "Layer");
  EXPECT_EQ(scene.AddLayer(0), -1);
  EXPECT_EQ(scene.GetLayerCount(), 99);
}

TEST_F(SceneLayerTest, MovingAHeadLayerKeepsItsGroupTogether) {
  MDocObj scene;
  // 0 A, 1 head H, 2 H1, 3 H2, 4 head B
  const char* names[] = {"A", "H", "H1", "H2", "B"};
  // Layer 0 exists already, so only indexes 1 to 4 are added before each layer is named.
  for (int i = 0; i < 5; ++i) {
    if (i > 0) scene.AddLayer(0);
    scene.SetLayerName(i, names[i]);
  }
  scene.SetLayerFlag(1, engine::kLayerGroupHead, 1, false);
  scene.SetLayerFlag(4, engine::kLayerGroupHead, 1, false);
  // The object sits on H1, layer 2, so its layer shows where the group lands after each move.
  MObject* onH1 = Add(scene, Tetra(), 2);
  // Lists the layer names in index order, each followed by a space.
  auto order = [&] {
    std::string s;
    for (int i = 0; i < scene.GetLayerCount(); ++i) s += std::string(scene.GetLayerRecord(i).name) + " ";
    return s;
  };
  // Moving a layer to its own index, or to the index just after it, leaves the order unchanged.
  scene.MoveLayer(1, 1);
  scene.MoveLayer(1, 2);
  EXPECT_EQ(order(), "A H H1 H2 B ");
  // A destination inside the moved head's own group changes nothing either.
  scene.MoveLayer(1, 3);  // inside its own group
  EXPECT_EQ(order(), "A H H1 H2 B ");
  // Destination 5 is past the last layer, so the whole group of H, H1 and H2 moves after B. The
  // object on H1 follows from layer 2 to layer 3.
  scene.MoveLayer(1, 5);
  EXPECT_EQ(order(), "A B H H1 H2 ");
  EXPECT_EQ(onH1->GetLayer(), 3);
  // Moving up: the destination skips to the next head, so the group lands
  // before B, never inside A's run of layers.
  scene.MoveLayer(2, 0);
  EXPECT_EQ(order(), "A H H1 H2 B ");
  // After the group moves back the object is on layer 2 again, and the current layer reads 3.
  EXPECT_EQ(onH1->GetLayer(), 2);
  EXPECT_EQ(scene.GetCurrentLayer(), 3);
}

TEST_F(SceneLayerTest, DeletingALayerRemovesItsObjectsAndMovesTheRestDown) {
  // The grid is child 0, followed by one tetra on each of layers 0, 1 and 2. So children 2 and 3
  // are the tetras on layers 1 and 2.
  auto scene = MakeScene([](MDocObj& s) {
    s.AddLayer(0);
    s.AddLayer(0);
    Add(s, Tetra(), 0);
    Add(s, Tetra(), 1);
    Add(s, Tetra(), 2);
  });
  MObject* on1 = scene->ChildAt(2);
  MObject* on2 = scene->ChildAt(3);
  const std::string before = DumpScene(*scene);
  // Deleting layer 0 removes its tetra, so four children become three, and the higher layers move
  // down one index.
  scene->DeleteLayer(0);
  EXPECT_EQ(scene->GetLayerCount(), 2);
  EXPECT_EQ(scene->GetChildCount(), 3);
  EXPECT_EQ(on1->GetLayer(), 0);
  EXPECT_EQ(on2->GetLayer(), 1);
  // The deletion is an undoable step: undo brings back the dump taken before it.
  scene->UndoEdit(0);
  EXPECT_EQ(DumpScene(*scene), before);

  MDocObj single;
  // Deleting the only layer leaves one layer in place and still marks the layer backup valid.
  single.DeleteLayer(0);
  EXPECT_EQ(single.GetLayerCount(), 1);
  EXPECT_EQ(single.layerBackupValid, 1);
}

TEST_F(SceneLayerTest, SpreadingGivesPlainObjectsTheFirstLayersAndMirrorsTheRest) {
  MDocObj scene;
  scene.AddLayer(0);
  scene.SetLayerFlag(1, engine::kLayerMirror, 1, false);
  MObject* mirrored = Add(scene, Tetra(), 1);
  MObject* plainA = Add(scene, Tetra(), 0);
  MObject* plainB = Add(scene, Tetra(), 0);
  // The two plain objects take layers 0 and 1 in the order they were added. The mirrored object
  // moves after them to layer 2, which becomes visible, editable and mirrored. Layer 0 keeps the
  // default name.
  EXPECT_TRUE(scene.SpreadObjectsOverLayers());
  EXPECT_EQ(plainA->GetLayer(), 0);
  EXPECT_EQ(plainB->GetLayer(), 1);
  EXPECT_EQ(mirrored->GetLayer(), 2);
  EXPECT_EQ(scene.GetLayerCount(), 3);
  EXPECT_EQ(Flags(scene, 2), "11001");
  EXPECT_STREQ(scene.GetLayerRecord(0).name, "Layer");
  // Two swaps give back the table the first one replaced.
  const std::string spread = DumpScene(scene);
  // Swapping exchanges the current table with the backup, which holds the two-layer table from
  // before the spread.
  scene.SwapLayerBackup();
  EXPECT_EQ(scene.GetLayerCount(), 2);
  scene.SwapLayerBackup();
  EXPECT_EQ(DumpScene(scene), spread);
}

TEST_F(SceneLayerTest, SelectionByLayerAndEnsuringAUsableCurrentLayer) {
  MDocObj scene;
  scene.AddLayer(0);
  MObject* a = Add(scene, Tetra(), 1);
  MObject* b = Add(scene, Tetra(), 0);
  b->Select(true);
  // Selects the objects on layer 1 and deselects the rest, so b, selected before and on layer 0,
  // ends deselected.
  scene.SelectLayerObjects(1, 0, 0);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  scene.SelectLayerObjects(1, 0, 0);  // all selected: deselects
  EXPECT_FALSE(a->IsSelected());
  // The grid object is not selected by either call.
  EXPECT_FALSE(scene.GetGridObject()->IsSelected());

  scene.SetCurrentLayer(1);
  scene.SetLayerFlag(1, engine::kLayerEditable, 0, false);
  // Layer 1 is no longer editable, so the current layer moves to layer 0.
  scene.EnsureUsableCurrentLayer();
  EXPECT_EQ(scene.GetCurrentLayer(), 0);
  scene.SetLayerFlag(0, engine::kLayerVisible, 0, false);
  // Hidden layer 0 stays current; instead of moving, the call makes it visible again, giving
  // "11000".
  scene.EnsureUsableCurrentLayer();
  EXPECT_EQ(scene.GetCurrentLayer(), 0);
  EXPECT_EQ(Flags(scene, 0), "11000");
}

// ---- the layer-name block ------------------------------------------------------------------

TEST_F(SceneLayerTest, NameBlockRoundTripsAndWritesNothingAfterTheName) {
  MDocObj scene;
  scene.AddLayer(0);
  const std::string longName(254, 'n');
  // Filling the whole name field with 'x' first means any byte past the terminator that the writer
  // copied would show in the bytes compared below.
  std::memset(scene.layers[0].name, 'x', sizeof scene.layers[0].name);  // stale bytes
  scene.SetLayerName(0, "short");
  scene.SetLayerName(1, longName.c_str());
  const std::vector<unsigned char> bytes = Written([&](engine::QFile& f) { scene.WriteLayerRecords(f); });
  // A header of four 4-byte words, the third being the layer count 2 and the fourth the block size
  // of two 256-byte records. Each record is a length byte, the name, and zero padding to 256, so
  // 254 'n' bytes plus the length byte leave one zero.
  Bytes expected = Image({1, 0, 2, 512});
  std::vector<unsigned char> first(256, 0);
  first[0] = 5;
  std::memcpy(first.data() + 1, "short", 5);
  std::vector<unsigned char> second(256, 0);
  second[0] = 254;
  std::memset(second.data() + 1, 'n', 254);
  expected.data.insert(expected.data.end(), first.begin(), first.end());
  expected.data.insert(expected.data.end(), second.begin(), second.end());
  EXPECT_EQ(bytes, expected.data);

  MDocObj back;
  // -1 marks the block as announced by a scene record. With the default value, as "unannounced"
  // below shows, reading leaves a single layer.
  back.layerBackupCount = -1;
  back.ReadLayerRecords(*Open(bytes));
  EXPECT_EQ(back.GetLayerCount(), 2);
  EXPECT_STREQ(back.GetLayerRecord(0).name, "short");
  EXPECT_EQ(std::string(back.GetLayerRecord(1).name), longName);

  // Names are UTF-8 in memory and code page 932 in the block.
  MDocObj japanese;
  japanese.SetLayerName(0, "\xE8\x83\x8C\xE6\x99\xAF");  // 背景
  const std::vector<unsigned char> stored = Written([&](engine::QFile& f) { japanese.WriteLayerRecords(f); });
  // Byte 16 is the first record's length byte, just after the 16-byte header. It holds 4 bytes for
  // two double-byte characters, where the UTF-8 form needed 6.
  EXPECT_EQ(stored[16], 4);
  EXPECT_EQ(stored[17], 0x94);
  EXPECT_EQ(stored[18], 0x77);
  MDocObj readBack;
  readBack.layerBackupCount = -1;
  readBack.ReadLayerRecords(*Open(stored));
  EXPECT_STREQ(readBack.GetLayerRecord(0).name, "\xE8\x83\x8C\xE6\x99\xAF");
  // A name cut to the field keeps whole characters.
  std::string many;
  // 100 characters of 3 UTF-8 bytes make 300 bytes. The field holds 255, exactly 85 whole
  // characters.
  for (int i = 0; i < 100; ++i) many += "\xE8\x83\x8C";
  japanese.SetLayerName(0, many.c_str());
  EXPECT_EQ(std::strlen(japanese.GetLayerRecord(0).name), 255u);

  MDocObj unannounced;
  // Without the -1 marker the block is not taken and the scene keeps its single default layer.
  unannounced.ReadLayerRecords(*Open(bytes));
  EXPECT_EQ(unannounced.GetLayerCount(), 1);
}

// Names from other copies: whatever bytes a name holds, the scene reads, the
// name shows with U+FFFD for each byte that is not code page 932, and the
// block is written back byte for byte, also after the layers moved.
TEST_F(SceneLayerTest, OddNameBytesReadAndWriteBackUnchanged) {
  // The UTF-8 form of U+FFFD, shown in place of each byte that code page 932 cannot read.
  const std::string bad = "\xEF\xBF\xBD";
  // 127 two-byte characters make 254 bytes. As UTF-8 each takes 3 bytes, 381 in all, so the name
  // is cut to 255 bytes in memory while the file keeps all 254.
  const std::string longKanji = [] {
    std::string s;
    for (int i = 0; i < 127; ++i) s += "\x94\x77";  // 背 x 127: 254 bytes, more than the field's UTF-8 holds
    return s;
  }();
  const struct {
    std::string bytes;
    std::string shown;
  } names[] = {
      {"a\x80" "b", "a" + bad + "b"},
      {"\xFD", bad},
      {"caf\xC3\xA9", "caf\xEF\xBE\x83\xEF\xBD\xA9"},  // UTF-8 written by an older copy reads as "cafﾃｩ"
      {"\x94\x77\x8C\x69", "\xE8\x83\x8C\xE6\x99\xAF"},      // 背景
      {longKanji, ""},
  };
  // Header for five records, 5 * 256 = 1280 bytes. Each record below is a length byte and the raw
  // name bytes, zero padded.
  Bytes image = Image({1, 0, 5, 5 * 256});
  for (const auto& n : names) {
    std::vector<unsigned char> record(256, 0);
    record[0] = static_cast<unsigned char>(n.bytes.size());
    std::memcpy(record.data() + 1, n.bytes.data(), n.bytes.size());
    image.data.insert(image.data.end(), record.begin(), record.end());
  }
  MDocObj scene;
  scene.layerBackupCount = -1;
  scene.ReadLayerRecords(*Open(image.data));
  ASSERT_EQ(FailState(), 0);
  ASSERT_EQ(scene.GetLayerCount(), 5);
  // The first four names show as listed. The fifth is checked only for length, since its shown
  // text is cut.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(scene.GetLayerRecord(i).name), names[i].shown) << i;
  EXPECT_EQ(std::strlen(scene.GetLayerRecord(4).name), 255u) << "cut to the field in memory";
  // The written block equals the image byte for byte, so the bytes read are kept rather than
  // rebuilt from the shown names.
  EXPECT_EQ(Written([&](engine::QFile& f) { scene.WriteLayerRecords(f); }), image.data);

  // Moved layers keep their bytes; a renamed one is written as its new name.
  scene.layerBackupCount = 0;
  // Layer 0 moves to index 2, before the layer that was at 3, giving the old layers in the order
  // 1, 2, 0, 3, 4.
  scene.MoveLayer(0, 3);
  EXPECT_EQ(std::string(scene.GetLayerRecord(2).name), names[0].shown);
  // Old layer 2 is now at index 1. Renaming it replaces its kept bytes with the new name's code
  // page 932 form.
  EXPECT_TRUE(scene.SetLayerName(1, "新しい"));
  MDocObj back;
  back.layerBackupCount = -1;
  back.ReadLayerRecords(*Open(Written([&](engine::QFile& f) { scene.WriteLayerRecords(f); })));
  ASSERT_EQ(FailState(), 0);
  EXPECT_EQ(std::string(back.GetLayerRecord(0).name), names[1].shown);
  EXPECT_EQ(std::string(back.GetLayerRecord(1).name), "新しい");
  EXPECT_EQ(std::string(back.GetLayerRecord(2).name), names[0].shown);
  const std::vector<unsigned char> moved = Written([&](engine::QFile& f) { back.WriteLayerRecords(f); });
  // 16 header bytes, two records and one length byte point at the name of record 2, the moved
  // layer. It still holds its three original bytes.
  EXPECT_EQ(std::string(moved.begin() + 16 + 2 * 256 + 1, moved.begin() + 16 + 2 * 256 + 1 + 3), names[0].bytes);
  // Record 4's bytes 1 to 254 are the long name's original bytes, though memory holds only the
  // 255-byte cut.
  EXPECT_EQ(std::string(moved.begin() + 16 + 4 * 256 + 1, moved.begin() + 16 + 4 * 256 + 255), longKanji);
}

// Names set in the program are stored in code page 932: one it cannot hold
// is refused where it is set, and the layer keeps its name.
TEST_F(SceneLayerTest, NamesCodePage932CannotHoldAreRefusedWhereSet) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {{"café", false}, {"a€", false}, {"☃", false}, {"\xEF\xBF\xBD", false},
               {"背景", true},  {"Layer 2", true}};
  // Each case starts from a fresh scene named "kept". A refused name makes SetLayerName return
  // false and must leave both the layer and the written block holding "kept". U+FFFD itself is
  // refused, so a shown replacement character cannot be stored as a name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MDocObj scene;
    ASSERT_TRUE(scene.SetLayerName(0, "kept"));
    EXPECT_EQ(scene.SetLayerName(0, c.name), c.taken);
    EXPECT_STREQ(scene.GetLayerRecord(0).name, c.taken ? c.name : "kept");
    MDocObj back;
    back.layerBackupCount = -1;
    back.ReadLayerRecords(*Open(Written([&](engine::QFile& f) { scene.WriteLayerRecords(f); })));
    ASSERT_EQ(FailState(), 0);
    EXPECT_STREQ(back.GetLayerRecord(0).name, c.taken ? c.name : "kept");
  }
}

TEST_F(SceneLayerTest, NameBlockCountsAreClampedToTheTable) {
  // kind and n are the header's second and third words, and records is how many records follow.
  // count is the expected layer count, and fails says whether the read must stop with a
  // corrupt-file reason.
  struct Case {
    int kind, n, records;
    int count;
    bool fails;
  };
  // The count word of a damaged or foreign block never leaves 1..99.
  for (const Case& c : {Case{0, 150, 150, 99, false}, Case{0, 0, 0, 1, false}, Case{0, -3, 0, 1, false},
                        Case{1, 7, 0, 7, false}, Case{0, 3, 1, 0, true}}) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.n));
    // The failure state is shared, so each case clears it before reading.
    engine::EngContext().ClearFailure();
    // Kind 0 announces n records of 256 bytes. Any other kind announces 12 bytes, filled with
    // 0xEE, which must be skipped whole.
    Bytes image = Image({1, c.kind, c.n, c.kind == 0 ? c.n * 256 : 12});
    if (c.kind != 0) image.Fill(12, 0xEE);
    // Each record has length byte 3, padded to 256 with the same letter, so the name is three
    // copies of one letter.
    for (int i = 0; i < c.records; ++i) {
      image.data.push_back(3);
      image.Fill(255, 'a' + i % 26);
    }
    MDocObj scene;
    scene.SetLayerName(0, "kept");
    scene.layerBackupCount = -1;
    auto in = Open(image.data);
    // A count of 150 reads as 99 layers, with the other 51 records still consumed. Counts of 0 or
    // -3 read as 1 layer that keeps "kept". Kind 1 with count 7 gives 7 layers and skips its 12
    // bytes. A count of 3 with only one record present runs out of bytes and fails.
    scene.ReadLayerRecords(*in);
    if (c.fails) {
      EXPECT_EQ(FailReason(), engine::kEngReasonCorruptFile);
      continue;
    }
    EXPECT_EQ(FailState(), 0);
    EXPECT_EQ(scene.GetLayerCount(), c.count);
    EXPECT_EQ(in->BytesLeft(), 0);
    if (c.records > 0) {
      EXPECT_STREQ(scene.GetLayerRecord(0).name, "aaa");
      // Layer 98 holds the 99th record, whose letter is 'a' + 98 % 26, which is 'u'.
      EXPECT_STREQ(scene.GetLayerRecord(98).name, std::string(3, 'a' + 98 % 26).c_str());
    } else {
      EXPECT_STREQ(scene.GetLayerRecord(0).name, "kept");
    }
  }
}

// ---- the scene record ----------------------------------------------------------------------

class SceneRecordTest : public SceneLayerTest {
 protected:
  // Items 1 to 4 of a new scene's record (the group part), at the given version.
  std::vector<unsigned char> GroupPart(int version) {
    // Sets the global format version and leaves it set. AssignIndex numbers the scene and its
    // children from 0 before only the group part of WriteTo is written.
    engine::EngContext().formatVersion = version;
    MDocObj scene;
    int counter = 0;
    scene.AssignIndex(counter);
    std::vector<unsigned char> bytes = Written([&](engine::QFile& f) { scene.MGroupObj::WriteTo(f); });
    return bytes;
  }
  // Reads the image into a new scene at the version.
  std::unique_ptr<MDocObj> Read(const std::vector<unsigned char>& bytes, int version, int unitBefore = 0,
                                bool names = false) {
    auto scene = std::make_unique<MDocObj>();
    // Presets unitCode so a record that carries no unit shows the preset value coming through
    // unchanged.
    scene->unitCode = unitBefore;
    engine::EngContext().formatVersion = version;
    auto in = Open(bytes);
    // The record and, when names is true, the name block are read from one stream. The bytes left
    // after both go to lastLeft_.
    scene->ReadFrom(*in);
    if (names) scene->ReadLayerRecords(*in);
    lastLeft_ = in->BytesLeft();
    return scene;
  }
  // The scene's record followed by its layer-name block.
  std::vector<unsigned char> WrittenWithNames(MDocObj& scene) {
    return Written([&](engine::QFile& f) {
      scene.WriteTo(f);
      scene.WriteLayerRecords(f);
    });
  }
  // Appends the tail's bytes to the head and returns the joined copy.
  static std::vector<unsigned char> Join(std::vector<unsigned char> head, const Bytes& tail) {
    head.insert(head.end(), tail.data.begin(), tail.data.end());
    return head;
  }
  // The grid fields in order: code, extent, divisions, two colours (0.4, 0.7, 0.4) and (0.7, 0.2,
  // 0.7), then the mode word.
  static Bytes GridTail(int code, double extent, int divisions, int mode) {
    return Image({code, extent, divisions, 0.4, 0.7, 0.4, 0.7, 0.2, 0.7, mode});
  }
  // Bytes left unread after the last Read; 0 means the reader consumed exactly the image.
  std::int64_t lastLeft_ = 0;
};

TEST_F(SceneRecordTest, ANewSceneWritesTheDocumentedBytes) {
  MDocObj scene;
  // GroupPart leaves the global version at -101, so the WriteTo below writes that version's
  // layout.
  const std::vector<unsigned char> head = GroupPart(-101);
  const std::vector<unsigned char> bytes = Written([&](engine::QFile& f) { scene.WriteTo(f); });
  // After the grid tail come unit 0, the word 1 and the flag block size 147 = 99 + 8 + 40. Then
  // follow one 0x03 byte per layer (visible and editable) and the trailing block of twelve words.
  Bytes tail = GridTail(51, 100.0, 10, 0);
  tail.Append(Image({0, 1, 147})).Fill(99, 0x03).Append(Image({8, 0, 40, 0, -1, 50, 0, 15, 12, 0, 1, 100}));
  EXPECT_EQ(bytes, Join(head, tail));
  // Both the scene and its grid child get index 0.
  EXPECT_EQ(scene.GetIndex(), 0);
  EXPECT_EQ(scene.ChildAt(0)->GetIndex(), 0);
}

TEST_F(SceneRecordTest, MeshesGroupsFiguresGridAndLayersRoundTrip) {
  MDocObj scene;
  scene.AddLayer(0);
  scene.AddLayer(0);
  scene.AddLayer(0);
  scene.SetLayerFlag(1, engine::kLayerMirror, 1, false);
  scene.SetLayerFlag(2, engine::kLayerGroupHead, 1, false);
  scene.SetLayerFlag(3, engine::kLayerVisible, 0, false);
  scene.unitCode = 5;
  scene.SetGrid(2, 40.0, 8, 4, PointRecord{0.1, 0.2, 0.3}, PointRecord{0.4, 0.5, 0.6});
  Add(scene, Tetra(1, 2, 3), 1);
  auto* group = new MGroupObj();
  group->AddChild(Tetra(0, 1, 0));
  group->AddChild(Place(meshkit::MakeCube(true), 2, 0, 0));
  group->SetMatrix(objecttest::Translation(-5, 0, 0));
  Add(scene, group, 3);
  auto* figure = new scenetest::StandInFigure();
  meshkit::MakeTetra()->CopyTo(figure);
  Add(scene, figure, 2);
  auto target = std::make_unique<engine::MMorphTgt>();
  target->SetGroupName("/tamarik/human/face/smile");
  target->SetTargetName("wide");
  target->SetVectorCount(3);
  scene.InsertMorphTarget(target.release(), "");
  scene.EndEdit(0);

  // The record is followed by the name block and the read takes both, so lastLeft_ at 0 shows the
  // two agree in size.
  const std::vector<unsigned char> bytes = WrittenWithNames(scene);
  ASSERT_EQ(FailState(), 0);
  auto back = Read(bytes, -101, 0, true);
  ASSERT_EQ(FailState(), 0) << engine::EngContext().failText;
  EXPECT_EQ(lastLeft_, 0);
  EXPECT_EQ(DumpScene(*back), DumpScene(scene));
  EXPECT_EQ(back->GetUnitCode(), 5);
  EXPECT_EQ(back->layerBackupCount, -1);  // the name block was announced
  ASSERT_NE(back->FindMorphTarget("/tamarik/human/face/smile", "wide"), nullptr);
  EXPECT_EQ(back->FindMorphTarget("/tamarik/human/face/smile", "wide")->GetVectorCount(), 3);
  // The children are the grid, the tetra, the group and the figure. So child 3 is the figure,
  // which reads back as a bone object.
  EXPECT_TRUE(back->ChildAt(3)->IsBoneObject());
  // Layer 1 is mirrored in the record, and the grid read back shows mirroring.
  EXPECT_EQ(back->GetGridObject()->mirrorShown, 1);
  // What was read writes the same bytes again.
  EXPECT_EQ(WrittenWithNames(*back), bytes);
}

TEST_F(SceneRecordTest, ASingleMeshSceneRoundTripsWithItsDrawingSettingsAndMirrorLayers) {
  struct Case {
    const char* name;
    unsigned char flag;
    double factor;
  };
  const Case cases[] = {{"settings flag set", 1, 0.5}, {"settings flag clear", 0, 0.25}, {"factor zero", 1, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MDocObj scene;
    // In single-mesh mode the stored record holds the objects merged into one mesh, as the read
    // below shows.
    scene.SetSingleMeshMode(true);
    scene.drawingParamFlag = c.flag;
    scene.drawingParamFactor = c.factor;
    scene.AddLayer(0);
    scene.SetLayerFlag(0, engine::kLayerMirror, 1, false);
    Add(scene, Place(meshkit::MakeMirrorHalf(), 0, 0, 0), 0);
    Add(scene, Tetra(-3, 0, 0), 1);
    scene.EndEdit(0);
    // The settings are taken from the clipboard as the file is written.
    engine::EngGlobalM().stepCount = c.flag;
    engine::EngGlobalM().stepSize = c.factor;

    const std::string before = DumpScene(scene);
    const std::vector<unsigned char> bytes = WrittenWithNames(scene);
    ASSERT_EQ(FailState(), 0);
    EXPECT_EQ(DumpScene(scene), before) << "writing leaves the scene as it was";
    // Writing leaves no merged single mesh behind in the scene.
    EXPECT_EQ(scene.GetSingleMesh(), nullptr);
    auto back = Read(bytes, -101, 0, true);
    ASSERT_EQ(FailState(), 0) << engine::EngContext().failText;
    EXPECT_TRUE(back->IsSingleMeshMode());
    EXPECT_EQ(back->drawingParamFlag, c.flag);
    EXPECT_NEAR(back->drawingParamFactor, c.factor, 1e-9);
    // The objects come back as one mesh in scene space.
    ASSERT_EQ(back->GetChildCount(), 2);
    // Child 0 is the grid and child 1 the one merged mesh.
    engine::MMeshObj* merged = engine::AsMesh(back->ChildAt(1));
    ASSERT_NE(merged, nullptr);
    std::vector<engine::PointRecord> points;
    int faces = 0;
    for (engine::MVertex* v : merged->GetVertexList()) points.push_back(v->position);
    for (engine::MFace* f : merged->faces) faces += f != nullptr ? 1 : 0;
    // The sums are the mirror half's 9 vertices and 8 faces plus the tetra's 4 and 4. Null face
    // slots are not counted.
    EXPECT_EQ(points.size(), 9u + 4u);
    EXPECT_EQ(faces, 8 + 4);
    // The tetra was placed at x = -3, so its corners read in scene space as (-3,0,1), (-3,1,0),
    // (-2,0,0) and (-3,0,0), each exactly once.
    for (engine::PointRecord tetra : {PointRecord{-3, 0, 1}, PointRecord{-3, 1, 0}, PointRecord{-2, 0, 0},
                                      PointRecord{-3, 0, 0}})
      EXPECT_EQ(std::count_if(points.begin(), points.end(),
                              [&](const PointRecord& p) { return p.x == tetra.x && p.y == tetra.y && p.z == tetra.z; }),
                1)
          << tetra.x << " " << tetra.y << " " << tetra.z;
    EXPECT_TRUE(meshkit::FindMeshFaults(*merged).empty());
    EXPECT_EQ(back->GetLayerRecord(0).mirror, 1) << "the mirror layer stays mirrored";
    EXPECT_EQ(back->GetLayerRecord(1).mirror, 0);
    // The merged mesh keeps mirror mode from mirrored layer 0.
    EXPECT_EQ(merged->IsMirrorMode(), 1);
    EXPECT_EQ(back->GetGridObject()->mirrorShown, 1);
    // Merged already, it is written and read back as it was.
    auto again = Read(WrittenWithNames(*back), -101, 0, true);
    ASSERT_EQ(FailState(), 0);
    EXPECT_EQ(DumpScene(*again), DumpScene(*back));
  }
  // Sets the globals to 1 and 0.5 so later tests do not start from the last case's values.
  engine::EngGlobalM().stepCount = 1;
  engine::EngGlobalM().stepSize = 0.5;
}

TEST_F(SceneRecordTest, HandBuiltImagesReadAsTheirVersionsAndCodesSay) {
  struct Case {
    const char* name;
    int version;
    Bytes tail;
    int kind, subdivisions, divisions;
    bool singleMesh;
    unsigned char drawingFlag;
    double factor;
    int unit;
    bool marker;
    bool allMirror;
  };
  // Builds the version -101 flag block: size 147, layer 0's byte, 0x03 for the other 98 layers,
  // then the trailing block.
  auto flags = [](unsigned char layer0) {
    Bytes b = Image({99 + 8 + 40});
    b.data.push_back(layer0);
    b.Fill(98, 0x03);
    return b.Append(Image({8, 0, 40, 0, -1, 50, 0, 15, 12, 0, 1, 100}));
  };
  // After the version and tail, each case lists the expected grid kind, sub-divisions and
  // divisions, single-mesh mode, drawing flag and factor, and unit. It also lists whether
  // layerBackupCount reads -1 and whether layer 0 and the grid read mirrored.
  const std::vector<Case> cases = {
      {"version -1: items 1 to 10", -1, GridTail(31, 60.0, 6, 0), 0, 3, 6, false, 1, 0.5, 9, false, false},
      {"version -3: unit and flag", -3, GridTail(2, 60.0, 6, 0).Append(Image({0x25, 3})), 2, 5, 6, false, 1, 0.5, 5,
       true, false},
      {"unknown kind keeps the grid's", -3, GridTail(25, 60.0, 6, 0).Append(Image({0, 0})), 0, 2, 6, false, 1, 0.5,
       0, false, false},
      {"single mesh, flag set", -3, GridTail(51, 100.0, 10, 60).Append(Image({0, 1})), 0, 5, 10, true, 1, 0.5, 0,
       true, false},
      {"single mesh, flag clear", -3, GridTail(51, 100.0, 10, 170).Append(Image({0, 1})), 0, 5, 10, true, 0, 0.5,
       0, true, false},
      {"single mesh without parameters", -3, GridTail(51, 100.0, 10, 2).Append(Image({0, 1})), 0, 5, 10, true, 1,
       0.5, 0, true, false},
      {"mode 1 in an old file mirrors every layer", -3, GridTail(51, 100.0, 10, 1).Append(Image({0, 0})), 0, 5, 10,
       false, 1, 0.5, 0, false, true},
      {"mode 1 beside the flag bytes: the flags hold", -101,
       GridTail(51, 100.0, 10, 1).Append(Image({0, 1})).Append(flags(0x07)), 0, 5, 10, false, 1, 0.5, 0, true,
       false},
      {"zero divisions become 10", -101, GridTail(51, 100.0, 0, 0).Append(Image({0, 1})).Append(flags(0x03)), 0, 5,
       10, false, 1, 0.5, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::EngContext().ClearFailure();
    const std::vector<unsigned char> image = Join(GroupPart(c.version), c.tail);
    // The unit is preset to 9, so the version -1 case expecting 9 shows that its record carries no
    // unit.
    auto scene = Read(image, c.version, 9);
    ASSERT_EQ(FailState(), 0) << engine::EngContext().failText;
    EXPECT_EQ(lastLeft_, 0);
    int kind, divisions, subdivisions;
    double extent;
    PointRecord a, b;
    scene->GetGridParams(kind, extent, divisions, subdivisions, a, b);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(subdivisions, c.subdivisions);
    EXPECT_EQ(divisions, c.divisions);
    EXPECT_EQ(scene->IsSingleMeshMode(), c.singleMesh);
    EXPECT_EQ(scene->drawingParamFlag, c.drawingFlag);
    EXPECT_DOUBLE_EQ(scene->drawingParamFactor, c.factor);
    EXPECT_EQ(scene->GetUnitCode(), c.unit);
    EXPECT_EQ(scene->layerBackupCount == -1, c.marker);
    EXPECT_EQ(scene->GetLayerRecord(0).mirror != 0, c.allMirror);
    EXPECT_EQ(scene->GetGridObject()->mirrorShown != 0, c.allMirror);
  }
}

// A scene record built by hand from its layout, every field of the tail
// its own value so a swap shows: grid code 30 (stored kind 0, which is kind
// 1, and 3 sub-divisions), extent 42.5, 7 divisions, colour 1 (0.1, 0.2,
// 0.3), colour 2 (0.4, 0.5, 0.6), mode 0, unit 3, then the layer flag bytes
// with one bit a layer (bit 0 visible, 1 editable, 2 group head, 3 spare,
// 4 mirror) and an empty morph and animation block. It reads as its fields
// say and writes back as the same bytes.
TEST_F(SceneRecordTest, AHandBuiltRecordReadsAsItsFieldsSayAndWritesBackTheSame) {
  // One bit per layer for layers 0 to 4, then all five bits, no bits, and visible with editable.
  const unsigned char layerBits[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0x00, 0x03};
  Bytes tail = Image({30, 42.5, 7, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0, 3, 1, 99 + 8 + 40});
  tail.data.insert(tail.data.end(), std::begin(layerBits), std::end(layerBits));
  // The other 91 layers get 0x03, the byte a new scene writes.
  tail.Fill(99 - sizeof layerBits, 0x03).Append(Image({8, 0, 40, 0, -1, 50, 0, 15, 12, 0, 1, 100}));
  const std::vector<unsigned char> image = Join(GroupPart(-101), tail);
  auto scene = Read(image, -101);
  ASSERT_EQ(FailState(), 0) << engine::EngContext().failText;
  EXPECT_EQ(lastLeft_, 0);
  int kind = -1, divisions = -1, subdivisions = -1;
  double extent = 0;
  PointRecord a, b;
  scene->GetGridParams(kind, extent, divisions, subdivisions, a, b);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(subdivisions, 3);
  EXPECT_EQ(divisions, 7);
  EXPECT_EQ(extent, 42.5);
  EXPECT_EQ(a.x, 0.1);
  EXPECT_EQ(a.y, 0.2);
  EXPECT_EQ(a.z, 0.3);
  EXPECT_EQ(b.x, 0.4);
  EXPECT_EQ(b.y, 0.5);
  EXPECT_EQ(b.z, 0.6);
  EXPECT_FALSE(scene->IsSingleMeshMode());
  EXPECT_EQ(scene->GetUnitCode(), 3);
  EXPECT_EQ(scene->layerBackupCount, -1);
  // Each of the 99 layers is checked against its byte, bit by bit.
  for (int i = 0; i < 99; ++i) {
    const unsigned char bits = i < static_cast<int>(sizeof layerBits) ? layerBits[i] : 0x03;
    const engine::LayerRecord& layer = scene->GetLayerRecord(i);
    SCOPED_TRACE(::testing::Message() << "layer " << i);
    EXPECT_EQ(layer.visible, bits & 1);
    EXPECT_EQ(layer.editable, (bits >> 1) & 1);
    EXPECT_EQ(layer.groupHead, (bits >> 2) & 1);
    EXPECT_EQ(layer.spareFlag, (bits >> 3) & 1);
    EXPECT_EQ(layer.mirror, (bits >> 4) & 1);
  }
  // Writing depends on the global version, so it is set before the record is written back.
  engine::EngContext().formatVersion = -101;
  EXPECT_EQ(Written([&](engine::QFile& f) { scene->WriteTo(f); }), image);
}

TEST_F(SceneRecordTest, ExtraBytesAreSkippedAndBadSizesFailTheLoad) {
  // The size word is 5 more than 147, and the reader must skip those 5 bytes of 0xAB, leaving
  // nothing unread.
  Bytes tail = GridTail(51, 100.0, 10, 0).Append(Image({0, 1, 99 + 8 + 40 + 5}));
  tail.Fill(99, 0x03).Append(Image({8, 0, 40, 0, -1, 50, 0, 15, 12, 0, 1, 100})).Fill(5, 0xAB);
  auto scene = Read(Join(GroupPart(-101), tail), -101);
  EXPECT_EQ(FailState(), 0);
  EXPECT_EQ(lastLeft_, 0);

  // A size of 5000 runs past the end of the image, which fails the load as corrupt.
  Bytes tooLong = GridTail(51, 100.0, 10, 0).Append(Image({0, 1, 5000})).Fill(99, 0x03);
  Read(Join(GroupPart(-101), tooLong), -101);
  EXPECT_EQ(FailReason(), engine::kEngReasonCorruptFile);
  // Clears the failure so the next image is judged on its own.
  engine::EngContext().ClearFailure();

  // Size 99 + 8 leaves no room for the 40 bytes, and the next block opens with 400 where a written
  // file has 8. This also fails as corrupt.
  Bytes badMorphs = GridTail(51, 100.0, 10, 0).Append(Image({0, 1, 99 + 8})).Fill(99, 0x03).Append(Image({400, 0}));
  Read(Join(GroupPart(-101), badMorphs), -101);
  EXPECT_EQ(FailReason(), engine::kEngReasonCorruptFile);
}

TEST_F(SceneRecordTest, AFileWithoutAGridFirstGetsOne) {
  // The record of a scene whose only child is a mesh (no grid).
  MDocObj source;
  Add(source, Tetra(4, 0, 0));
  // Child 0 of a new scene is its grid. Removing it leaves the tetra as the only child, and the
  // test deletes the removed grid after writing.
  MObject* grid = source.ChildAt(0);
  source.RemoveChild(grid);
  engine::EngContext().formatVersion = -101;
  const std::vector<unsigned char> bytes = Written([&](engine::QFile& f) {
    int counter = 0;
    source.AssignIndex(counter);
    source.MGroupObj::WriteTo(f);
  });
  delete grid;
  // The reader puts a grid in front when the record held none, giving grid then mesh, with grid
  // step 2.0.
  auto scene = Read(Join(bytes, GridTail(51, 100.0, 10, 0).Append(Image({0, 1, 99 + 48})).Fill(99, 3).Append(
                                    Image({8, 0, 40, 0, -1, 50, 0, 15, 12, 0, 1, 100}))),
                    -101);
  ASSERT_EQ(FailState(), 0) << engine::EngContext().failText;
  ASSERT_EQ(scene->GetChildCount(), 2);
  EXPECT_EQ(scene->ChildAt(0)->GetType(), engine::kObjectGrid);
  EXPECT_EQ(scene->ChildAt(1)->GetType(), engine::kObjectMesh);
  EXPECT_EQ(scene->GetGridStep(), 2.0);
}

TEST_F(SceneRecordTest, TheKindCodeSetsTheFormatVersion) {
  MDocObj scene;
  Add(scene, Tetra(1, 1, 1));
  engine::EngContext().formatVersion = 0;
  // Writing with the kind code sets the global version to -101 and puts -101 in the first four
  // bytes.
  const std::vector<unsigned char> bytes = Written([&](engine::QFile& f) { scene.WriteWithKindCode(f); });
  EXPECT_EQ(engine::EngContext().formatVersion, -101);
  EXPECT_EQ(Join({}, Image({-101})), std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4));
  engine::EngContext().formatVersion = 0;
  MDocObj back;
  auto in = Open(bytes);
  // The version was reset to 0 above, so reading the kind word is what sets it back to -101.
  back.ReadWithKindCode(*in);
  ASSERT_EQ(FailState(), 0);
  EXPECT_EQ(engine::EngContext().formatVersion, -101);
  EXPECT_EQ(in->BytesLeft(), 0);
  EXPECT_EQ(DumpScene(back), DumpScene(scene));

  // An old plain scene of version -3 reads without the extra block.
  std::vector<unsigned char> old = Join(Image({-3}).data, Bytes());
  // The -3 image is the kind word, the group part at -3, and a grid tail ending in two words with
  // no flag block.
  const std::vector<unsigned char> group = GroupPart(-3);
  old.insert(old.end(), group.begin(), group.end());
  old = Join(old, GridTail(51, 100.0, 10, 0).Append(Image({0, 1})));
  MDocObj fromOld;
  fromOld.ReadWithKindCode(*Open(old));
  EXPECT_EQ(FailState(), 0);
  EXPECT_EQ(engine::EngContext().formatVersion, -3);

  MDocObj wrong;
  // A first word of 5 is not a known kind and fails as corrupt.
  wrong.ReadWithKindCode(*Open(Image({5}).data));
  EXPECT_EQ(FailReason(), engine::kEngReasonCorruptFile);
}

TEST_F(SceneRecordTest, AFileCutShortFailsTheLoadAndKeepsAGrid) {
  MDocObj scene;
  Add(scene, Tetra(1, 1, 1));
  Add(scene, Place(meshkit::MakeCube(true), 0, 3, 0));
  const std::vector<unsigned char> bytes = Written([&](engine::QFile& f) { scene.WriteTo(f); });
  // Cuts at a quarter, at half, 60 bytes before the end and one byte before it. Each must fail as
  // corrupt yet leave a grid as child 0.
  for (std::size_t cut : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 60, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    engine::EngContext().ClearFailure();
    auto back = Read(std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), -101);
    EXPECT_EQ(FailReason(), engine::kEngReasonCorruptFile);
    ASSERT_GE(back->GetChildCount(), 1);
    EXPECT_EQ(back->ChildAt(0)->GetType(), engine::kObjectGrid);
  }
}

TEST_F(SceneRecordTest, DuplicateMorphTargetsReadBackAsOne) {
  MDocObj scene;
  for (int i = 0; i < 2; ++i) {
    // Two targets with the same group and target name.
    auto* target = new engine::MMorphTgt();
    target->SetGroupName("/p");
    target->SetTargetName("n");
    // Linked directly: the list itself does not refuse the twin.
    scene.morphTargets->Add(target);
  }
  const std::vector<unsigned char> bytes = Written([&](engine::QFile& f) { scene.WriteTo(f); });
  auto back = Read(bytes, -101);
  ASSERT_EQ(FailState(), 0);
  // The reader keeps one of the twins and still consumes the whole record.
  EXPECT_EQ(back->morphTargets->Length(), 1);
  EXPECT_EQ(lastLeft_, 0);
}

}  // namespace scene_layer_record_test
