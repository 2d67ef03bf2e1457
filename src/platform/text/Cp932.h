#pragma once
// Text conversion between the program's UTF-8 strings and the Shift-JIS
// (code page 932) bytes that stored files and data folders hold. The
// conversion is exact: a character that code page 932 cannot hold is refused,
// never replaced or dropped, and so is a byte sequence that is not valid
// input.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where and why a conversion stopped.
struct Cp932Error {
  std::size_t offset = 0;  // byte offset into the input of the first bad character
  bool truncated = false;  // the input ends inside a multi-byte character
};

// UTF-8 to code page 932. Returns nothing when the input is not valid UTF-8
// or holds a character code page 932 has no code for; `error` (optional)
// then tells where. A character whose nearest code reads back as another
// character ("¥" as "\\", "〜" as "～", "−" as "－") has no code: text must
// read back as it was written.
std::optional<std::string> Utf8ToCp932(std::string_view utf8, Cp932Error* error = nullptr);

// Code page 932 to UTF-8. Returns nothing for bytes that are not valid code
// page 932 (an unused lead byte, a bad trail byte, a lead byte at the end).
std::optional<std::string> Cp932ToUtf8(std::string_view cp932, Cp932Error* error = nullptr);

// Code page 932 to UTF-8 for stored text that must open even when damaged:
// each byte that does not begin a valid character becomes U+FFFD "�".
std::string Cp932ToUtf8Replacing(std::string_view cp932);

// The first character of the UTF-8 text that code page 932 cannot hold (as
// UTF-8); empty when the whole text can be stored.
std::string FirstNonCp932Character(std::string_view utf8);

// True when the UTF-8 text can be stored as code page 932: the check made
// before accepting text a user typed for a field that is stored in it.
bool IsCp932Representable(std::string_view utf8);

// ---- stored text kept through damage: Cp932_Stored.cpp ------------------------
//
// Text files, names and records from other copies of the program are code
// page 932 bytes, and one odd byte must cost no more than itself. The rule:
// stored text is decoded piece by piece (a line, a field, a name), each byte
// that does not decode shows as U+FFFD "�", and the bytes read are
// kept beside the text, so whatever writes the text back unchanged writes
// the very bytes it read.

// One stored text: the bytes as read and the text shown for them.
struct StoredText {
  std::string bytes;
  std::string text;  // UTF-8, U+FFFD for each byte that does not decode
  bool operator==(const StoredText&) const = default;
};

// Decodes one piece of stored text (never fails).
StoredText DecodeStoredText(std::string_view bytes);

// Cuts stored bytes into lines at LF (a CR before it dropped) and decodes
// each line on its own; a last line without its LF is kept when not empty.
std::vector<StoredText> DecodeStoredLines(std::string_view bytes);

// The bytes to store for `text`: the original's bytes while the text is
// still the original's text, else its code page 932 form; nothing when it
// has neither.
std::optional<std::string> EncodeStoredText(std::string_view text, const StoredText* original = nullptr);

// File names. A name on disk is any bytes: normally UTF-8, but files copied
// from elsewhere may carry raw code page 932 bytes, and UTF-8 names may hold
// characters code page 932 has no code for. Stored, a name is its code page
// 932 form when it has one, else its own bytes unchanged (so the file is
// still named, and other copies still read the rest of the file).
std::string NameToStored(std::string_view name);
// A whole path ("/" separators, relative) stored component by component,
// with "\" separators.
std::string PathToStoredBytes(std::string_view path);
// A name as shown: itself when it is UTF-8, else read as code page 932 with
// U+FFFD for what does not decode.
std::string NameToDisplay(std::string_view name);
// The texts a stored name is searched by: its code page 932 reading, and its
// UTF-8 reading when it is a UTF-8 name that code page 932 cannot hold.
std::vector<std::string> StoredNameTexts(std::string_view stored);
// The existing path below `base` that a stored path ("\" separators,
// leading ones ignored) names: its code page 932 reading when that exists,
// else the path whose components' stored forms (NameToStored) are the
// stored bytes. Nothing when neither exists.
std::optional<std::string> ResolveStoredPath(const std::string& base, std::string_view stored);

}  // namespace platform
