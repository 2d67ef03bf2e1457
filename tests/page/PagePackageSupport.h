#pragma once
// Page files taken apart and put together again by hand: the members of a
// package as stored, a package laid out as the packer lays one out, zlib
// streams made and undone, and the fixture that saves pages and opens such
// files, counting what each opening cost: the bytes its members expanded
// to and the pixel memory its pictures took at once.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FigureTestSupport.h"
#include "imaging/archive/SArchiver.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "platform/drawing/Image.h"
#include "support/TempDir.h"

namespace pagetest {

inline std::string Deflated(std::string_view text, int level) {
  std::string out(compressBound(text.size()), '\0');
  uLongf length = out.size();
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
                      text.size(), level),
            Z_OK);
  out.resize(length);
  return out;
}

inline std::string Inflated(const std::string& packed) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  int result = Z_OK;
  while (result == Z_OK) {
    char piece[65536];
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = sizeof piece;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(piece, sizeof piece - z.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// A package member as stored.
struct Member {
  std::string name;
  std::uint16_t compressed = 1;
  std::string stored;
};

inline std::vector<Member> MembersOf(std::string_view packageBytes) {
  imaging::ArcPackage package;
  EXPECT_EQ(package.OpenBytes(packageBytes, "package"), 0);
  std::vector<Member> members;
  for (imaging::PackageEntry entry : package.Entries()) {
    Member member{entry.name, entry.compressed, {}};
    entry.compressed = 0;
    EXPECT_GE(package.ExtractToBytes(entry, member.stored), 0) << entry.name;
    members.push_back(std::move(member));
  }
  return members;
}

inline void PutLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

// The package of the members in their order, laid out as the packer lays
// it out.
inline std::string PackageOf(const std::array<std::uint8_t, 8>& caller, const std::vector<Member>& members) {
  std::string out(caller.begin(), caller.end());
  PutLe(out, static_cast<std::uint32_t>(members.size()), 4);
  PutLe(out, static_cast<std::uint32_t>(16 + 48 * members.size()), 4);
  std::uint32_t offset = 0;
  for (const Member& m : members) {
    PutLe(out, m.name.rfind("thumb", 0) == 0 ? 1 : 0, 2);
    PutLe(out, m.compressed, 2);
    std::string name = m.name;
    name.resize(32, '\0');
    out += name;
    PutLe(out, static_cast<std::uint32_t>(m.stored.size()), 4);
    PutLe(out, offset, 4);
    PutLe(out, 0, 4);
    offset += static_cast<std::uint32_t>(m.stored.size());
  }
  for (const Member& m : members) out += m.stored;
  return out;
}

// A page file's picture member as stored (its packing and its bytes); an
// empty one where it holds none.
inline Member PictureMemberOf(std::string_view packageBytes) {
  for (Member& member : MembersOf(packageBytes))
    if (member.name.rfind("image", 0) == 0) return member;
  return {};
}

inline Member* Find(std::vector<Member>& members, const std::string& name) {
  for (Member& m : members)
    if (m.name == name) return &m;
  ADD_FAILURE() << "no member " << name;
  return nullptr;
}

// Pages saved by the program and opened from bytes edited by hand, with
// what each opening cost.
class PageFileCostTest : public FigurePageTest {
 protected:
  // The page saved by the program, as bytes.
  std::string Saved(const page::SDoc& doc) {
    const std::string path = dir_.File("saved.Z4G");
    EXPECT_EQ(page::SaveSDoc(doc, path), 0);
    return testsupport::ReadText(path);
  }

  struct Opened {
    int code = 0;
    std::int64_t expanded = 0;  // bytes its members expanded to, tries counted
    std::int64_t pictureBytes = 0;  // the most pixel memory the opening added at once
    std::string notice;
    std::unique_ptr<page::SDoc> doc = std::make_unique<page::SDoc>();
  };

  // Opens the bytes as a page with a temporary folder of its own, which
  // must be left empty; keeps the file as a regression input when asked
  // (PENNET_WRITE_PAGE_REGRESSIONS names the folder).
  Opened Open(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name);
    testsupport::WriteText(path, bytes);
    if (const char* keep = std::getenv("PENNET_WRITE_PAGE_REGRESSIONS"))
      testsupport::WriteText(std::string(keep) + "/" + name, bytes);
    testsupport::TempDir temp;
    testsupport::ScopedEnv tmpdir("TMPDIR", temp.Path());
    Opened opened;
    const std::int64_t before = imaging::ArcBytesExpanded();
    platform::ResetImageBytesPeak();
    const std::int64_t held = platform::ImageBytesHeld();
    opened.code = page::LoadSDoc(*opened.doc, path, &opened.notice);
    opened.pictureBytes = platform::ImageBytesPeak() - held;
    opened.expanded = imaging::ArcBytesExpanded() - before;
    EXPECT_EQ(LeftBehind(temp.Path()), "") << name;
    return opened;
  }
};

}  // namespace pagetest
