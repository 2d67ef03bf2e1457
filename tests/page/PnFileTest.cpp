/*
 * Checks the PnFile reader and writer against hand-built little-endian bytes from LeBytes: ints,
 * doubles, one-byte bools, int-counted Shift-JIS strings and length-prefixed blocks. Each test
 * either writes through PnFile and compares the file's bytes, or writes bytes into the fixture's
 * temporary directory and reads them back, checking values and BytesLeft. Failures surface as
 * PnFileError, whose Code is compared with the page result codes. The last test covers member
 * reading, where each member of a page may be handed out only once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "PageTestSupport.h"
#include "page/stored/PnFile.h"
#include "page/base/ResultCodes.h"
#include "support/TempDir.h"

namespace {

using page::PnFile;
using page::PnFileError;
using pagetest::Bytes;
using pagetest::LeBytes;

// Every test gets a fresh temporary directory in dir_; Open and CodeOf both write their bytes
// there as in.bin, so each call replaces the file the previous call wrote.
class PnFileTest : public ::testing::Test {
 protected:
  // Opens hand-made bytes for reading.
  PnFile Open(const Bytes& bytes) { return PnFile(dir_.Write("in.bin", bytes), PnFile::Mode::kRead); }

  // The result code a read throws.
  template <typename Read>
  int CodeOf(const Bytes& bytes, Read read) {
    PnFile in = Open(bytes);
    try {
      read(in);
    } catch (const PnFileError& error) {
      return error.Code();
    }
    // A read that finishes without throwing answers 0.
    return 0;
  }

  testsupport::TempDir dir_;
};

TEST_F(PnFileTest, WritesLittleEndianValuesCountedShiftJisAndOneByteBools) {
  const std::string path = dir_.File("out.bin");
  {
    // The inner scope destroys the writer before ReadAll opens the same file.
    PnFile out(path, PnFile::Mode::kCreateWrite);
    out.WriteInt(-2);
    out.WriteIntPair(1, 0x01020304);
    out.WriteDouble(1.5);
    out.WriteBool(true);
    out.WriteBool(false);
    out.WriteString("図A");
    out.WriteEmptyBlock();
    out.Close();
  }
  // WriteIntPair gives two ints in order and WriteEmptyBlock a single zero length; Text writes a
  // count before its bytes, so the string here is its count followed by its Shift-JIS bytes.
  const Bytes expected = LeBytes()
                             .Int(-2)
                             .Int(1)
                             .Int(0x01020304)
                             .Double(1.5)
                             .Byte(1)
                             .Byte(0)
                             .Text("\x90\x7D" "A")  // "図" in Shift-JIS
                             .Int(0)
                             .Get();
  EXPECT_EQ(testsupport::TempDir::ReadAll(path), expected);
}

TEST_F(PnFileTest, ReadsWhatItWroteThroughTheBuffer) {
  const std::string path = dir_.File("many.bin");
  {
    PnFile out(path, PnFile::Mode::kCreateWrite);
    // 40000 pairs of two doubles make 640000 bytes, the length checked below.
    for (int i = 0; i < 40000; ++i) out.WriteDoublePair(i, -i * 0.5);  // several buffers' worth
    out.Close();
  }
  PnFile in(path, PnFile::Mode::kRead);
  ASSERT_EQ(in.GetLength(), 40000 * 16);
  int mismatches = 0;
  for (int i = 0; i < 40000; ++i) {
    double x = 0, y = 0;
    in.ReadDoublePair(x, y);
    // Counting mismatches rather than asserting inside the loop keeps one broken buffer boundary
    // from reporting thousands of failures.
    mismatches += x != i || y != -i * 0.5;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(in.BytesLeft(), 0);
}

TEST_F(PnFileTest, BoolIsTrueOnlyForOne) {
  // Only the byte value 1 reads as true; 2 and 255 read as false, just like 0.
  PnFile in = Open({0, 1, 2, 255});
  EXPECT_FALSE(in.ReadBool());
  EXPECT_TRUE(in.ReadBool());
  EXPECT_FALSE(in.ReadBool());
  EXPECT_FALSE(in.ReadBool());
}

TEST_F(PnFileTest, StringsComeBackAsUtf8) {
  // The second Text writes a zero count, which reads back as an empty string; BytesLeft of 0 then
  // shows both counts and bodies were consumed.
  PnFile in = Open(LeBytes().Text("\x83\x52\x83\x7D\x98\x67").Text("").Get());  // "コマ枠"
  EXPECT_EQ(in.ReadString(), "コマ枠");
  EXPECT_EQ(in.ReadString(), "");
  EXPECT_EQ(in.BytesLeft(), 0);
}

TEST_F(PnFileTest, DamagedCountsAndShortReadsFailWithTheDamagedCode) {
  struct Case {
    const char* what;
    Bytes bytes;
    void (*read)(PnFile&);
  };
  // Each case runs out of bytes or meets a value it rejects: a count of 3 with two bytes after it,
  // a block length of 5 with four bytes after it, three bytes for an int, four for a double, and
  // infinity or NaN for ReadFiniteDouble.
  const Case cases[] = {
      {"negative string length", LeBytes().Int(-1).Get(), [](PnFile& f) { f.ReadString(); }},
      {"string longer than the file", LeBytes().Int(0x7FFFFFFF).Text("ab").Get(), [](PnFile& f) { f.ReadString(); }},
      {"string of one byte too many", LeBytes().Int(3).Byte('a').Byte('b').Get(), [](PnFile& f) { f.ReadString(); }},
      {"bytes that are not Shift-JIS", LeBytes().Text("\x81").Get(), [](PnFile& f) { f.ReadString(); }},
      {"block past the end", LeBytes().Int(5).Int(0).Get(), [](PnFile& f) { f.SkipBlock(); }},
      {"int cut short", Bytes{1, 2, 3}, [](PnFile& f) { f.ReadInt(); }},
      {"double cut short", LeBytes().Int(0).Get(), [](PnFile& f) { f.ReadDouble(); }},
      {"infinite number", LeBytes().Double(std::numeric_limits<double>::infinity()).Get(),
       [](PnFile& f) { f.ReadFiniteDouble(); }},
      {"not a number", LeBytes().Double(std::nan("")).Get(), [](PnFile& f) { f.ReadFiniteDouble(); }},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.bytes, c.read), page::kResultDamaged) << c.what;
}

TEST_F(PnFileTest, NegativeBlockLengthsSkipNothing) {
  // A length of -7 counts as zero, so the skip consumes only the length itself and the next int
  // read is 42.
  PnFile in = Open(LeBytes().Int(-7).Int(42).Get());
  in.SkipBlock();
  EXPECT_EQ(in.ReadInt(), 42);
}

TEST_F(PnFileTest, ReadAllTextGivesTheWholeFile) {
  // The zero byte and the CR LF pair both survive, so ReadAllText copies the raw bytes with no
  // line-ending translation.
  PnFile in = Open({'a', 0, 'b', '\r', '\n'});
  std::string text;
  // ReadAllText reports success as 0 and fills the string it is given.
  EXPECT_EQ(in.ReadAllText(text), 0);
  EXPECT_EQ(text, std::string("a\0b\r\n", 5));
}

TEST_F(PnFileTest, OpeningAMissingFileFailsWithCannotOpen) {
  try {
    PnFile in(dir_.File("missing.bin"), PnFile::Mode::kRead);
    FAIL() << "opened";
  } catch (const PnFileError& error) {
    EXPECT_EQ(error.Code(), page::kResultCannotOpen);
  }
}

TEST_F(PnFileTest, TextThatShiftJisCannotHoldIsRefusedNotChanged) {
  PnFile out(dir_.File("out.bin"), PnFile::Mode::kCreateWrite);
  // The string holds a four-byte UTF-8 character; the throw comes before anything is written, so
  // the file is still empty after Close.
  EXPECT_THROW(out.WriteString("emoji \xF0\x9F\x98\x80"), PnFileError);
  out.Close();
  EXPECT_TRUE(testsupport::TempDir::ReadAll(dir_.File("out.bin")).empty());
}

}  // namespace

namespace {

// Each member of a page is handed to its readers once: asking for a member
// already handed out, by any spelling of its name and by either road
// (picture bytes, scene), is damage, and nothing is read a second time.
TEST_F(PnFileTest, AMemberIsHandedOutOnce) {
  dir_.Write("image5_.PNG", std::string("png bytes"));
  dir_.Write("data7_.Z4T", std::string("scene"));
  struct Case {
    const char* first;
    const char* second;
    bool scene;  // the second asked for as a scene
  };
  // The member reader below answers every name, so even image9_.JPG, which the page lacks, is
  // handed out the first time it is asked for.
  const Case cases[] = {
      {"image5_.PNG", "image5_.PNG", false},
      {"image5_.PNG", "IMAGE5_.png", false},
      {"data7_.Z4T", "data7_.z4t", true},
      {"data7_.Z4T", "DATA7_.Z4T", false},
      {"image9_.JPG", "image9_.JPG", false},  // a member the page lacks, asked twice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    // Writing and closing sdoc.Z4G leaves an empty page file for the reader to open in each case.
    PnFile in(dir_.File("sdoc.Z4G"), PnFile::Mode::kCreateWrite);
    in.Close();
    PnFile reader(dir_.File("sdoc.Z4G"), PnFile::Mode::kRead);
    int reads = 0;
    // The member reader counts its calls and answers with the name's own bytes, so comparing reads
    // with readsBefore shows whether the refused request reached it.
    reader.SetMemberReader([&](const std::string& name, bool) -> std::optional<PnFile::StreamBytes> {
      ++reads;
      return PnFile::StreamBytes(name.begin(), name.end());
    });
    // Names beginning with "data" are taken first as scenes and all others as picture bytes; the
    // second request may use the other road, as in the DATA7_ case.
    if (std::string(c.first).rfind("data", 0) == 0)
      EXPECT_FALSE(reader.TakeScene(c.first).ahead);
    else
      EXPECT_TRUE(reader.ReadMember(c.first));
    const int readsBefore = reads;
    try {
      if (c.scene)
        reader.TakeScene(c.second);
      else
        reader.ReadMember(c.second);
      ADD_FAILURE() << "handed out twice";
    } catch (const PnFileError& error) {
      EXPECT_EQ(error.Code(), page::kResultDamaged);
    }
    EXPECT_EQ(reads, readsBefore) << "nothing read again";
  }
  // Members of other names are each handed out.
  PnFile reader(dir_.File("sdoc.Z4G"), PnFile::Mode::kRead);
  const std::optional<PnFile::StreamBytes> member = reader.ReadMember("image5_.PNG");
  ASSERT_TRUE(member);
  EXPECT_EQ(std::string(member->begin(), member->end()), "png bytes");
  EXPECT_EQ(reader.ReadMember("image5_.JPG"), std::nullopt);
  EXPECT_EQ(reader.TakeScene("data7_.Z4T").path, std::optional<std::string>(dir_.File("data7_.Z4T")));
}

}  // namespace
