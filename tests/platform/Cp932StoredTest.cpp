// Stored code page 932 text that must survive a damaged byte, and file names
// that code page 932 cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Cp932.h"
#include "support/TempDir.h"

namespace {

using platform::StoredText;

// Every byte that cannot be decoded shows as this one replacement character in the text.
const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD
const std::string kSo = "\x83\x5C";       // "ソ": its second byte is "\"

// Lines are split at CR LF before decoding, so a damaged byte cannot swallow the line end or
// affect the next line.
TEST(Cp932Stored, EachLineIsDecodedOnItsOwnAndKeepsItsBytes) {
  const struct {
    std::string bytes;
    std::vector<std::string> shown;
  } cases[] = {
      {"a\r\nb\x80" "c\r\nd", {"a", "b" + kBad + "c", "d"}},   // one bad byte costs itself
      {"\x82\xA0\r\n\x82", {"あ", kBad}},                      // a cut last character
      {"\x82\r\nx\r\n", {kBad, "x"}},                          // a lone lead byte never takes the line end
      {"\r\n\r\n", {"", ""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<StoredText> lines = platform::DecodeStoredLines(c.bytes);
    ASSERT_EQ(lines.size(), c.shown.size());
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.shown[i]);
      // Joining the kept bytes with CR LF between lines, plus one after the last line when the
      // input ended with a line feed, must rebuild the input exactly. For example, "\r\n\r\n"
      // gives two empty lines and two CR LFs.
      joined += lines[i].bytes + (i + 1 < lines.size() || c.bytes.ends_with('\n') ? "\r\n" : "");
    }
    EXPECT_EQ(joined, c.bytes) << "the bytes of every line are kept";
  }
}

TEST(Cp932Stored, UnchangedTextIsWrittenBackAsItsBytes) {
  // The literal is split so that "b" is not read as part of the hex escape. Each of the two bad
  // bytes becomes its own replacement character.
  const StoredText damaged = platform::DecodeStoredText("a\x80\xFD" "b");
  EXPECT_EQ(damaged.text, "a" + kBad + kBad + "b");
  // The text is unchanged from the record, so the record's original bytes come back, damage
  // included.
  EXPECT_EQ(platform::EncodeStoredText(damaged.text, &damaged), std::optional<std::string>("a\x80\xFD" "b"));
  // Changed text is stored as code page 932, or refused.
  EXPECT_EQ(platform::EncodeStoredText("ab", &damaged), std::optional<std::string>("ab"));
  // With no record to match, a replacement character cannot be encoded and the text is refused.
  EXPECT_FALSE(platform::EncodeStoredText("a" + kBad + "b", nullptr).has_value());
  EXPECT_FALSE(platform::EncodeStoredText("☃", &damaged).has_value());
}

TEST(Cp932Stored, NamesOutsideTheCodePageAreStoredAsTheirOwnBytes) {
  const struct {
    std::string name;     // as on disk
    std::string stored;   // in a stored path
    std::string shown;    // in a list
    // These are the texts a stored name can be matched as, in the order they are tried.
    std::vector<std::string> searched;
  } cases[] = {
      {"椅子.z4t", "\x88\xD6\x8E\x71.z4t", "椅子.z4t", {"椅子.z4t"}},
      {"café.Z4T", "café.Z4T", "café.Z4T", {"caf\xEF\xBE\x83\xEF\xBD\xA9.Z4T", "café.Z4T"}},  // read "cafﾃｩ" elsewhere
      {"a€", "a€", "a€", {"a竄" "\xEF\xBD\xAC", "a€"}},
      {kSo + ".z4t", kSo + ".z4t", "ソ.z4t", {"ソ.z4t"}},  // raw code page 932 bytes
      {"\xFD.png", "\xFD.png", kBad + ".png", {kBad + ".png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(platform::NameToStored(c.name), c.stored);
    EXPECT_EQ(platform::NameToDisplay(c.name), c.shown);
    EXPECT_EQ(platform::StoredNameTexts(c.stored), c.searched);
  }
  // The separator becomes a backslash and the folder name becomes code page 932 bytes. The file
  // name, which the code page cannot hold, keeps its UTF-8 bytes.
  EXPECT_EQ(platform::PathToStoredBytes("小物/café.Z4T"), "\x8F\xAC\x95\xA8\\café.Z4T");
}

TEST(Cp932Stored, StoredPathsFindTheirFilesWhateverTheNameBytes) {
  testsupport::TempDir dir;
  // A folder named with kSo, whose second byte is a backslash, checks that resolving does not
  // split a path inside a character.
  std::filesystem::create_directories(dir.File("小物/" + kSo));
  for (const std::string& name : std::vector<std::string>{"小物/café.Z4T", "小物/" + kSo + "/" + kSo + ".z4t", "小物/椅子.z4t", "小物/\xFD.png"})
    testsupport::WriteText(dir.File(name), "x");
  const struct {
    std::string stored;
    std::optional<std::string> found;
  } cases[] = {
      {"\\\x8F\xAC\x95\xA8\\\x88\xD6\x8E\x71.z4t", dir.File("小物/椅子.z4t")},
      {platform::PathToStoredBytes("小物/café.Z4T"), dir.File("小物/café.Z4T")},
      {"\x8F\xAC\x95\xA8\\" + kSo + "\\" + kSo + ".z4t", dir.File("小物/" + kSo + "/" + kSo + ".z4t")},
      {"\x8F\xAC\x95\xA8\\\xFD.png", dir.File("小物/\xFD.png")},
      {"\x8F\xAC\x95\xA8\\none.z4t", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(platform::ResolveStoredPath(dir.Path(), c.stored), c.found);
  }
}

}  // namespace
