// Stored code page 932 text read piece by piece, with its bytes kept for
// writing it back; file names in and out of stored paths.
#include <optional>

#include "platform/files/Paths.h"
#include "platform/text/Cp932.h"

namespace platform {
namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 1;
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (bytes.size() - at < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(bytes[at + k]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

StoredText DecodeStoredText(std::string_view bytes) { return {std::string(bytes), Cp932ToUtf8Replacing(bytes)}; }

std::vector<StoredText> DecodeStoredLines(std::string_view bytes) {
  std::vector<StoredText> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(DecodeStoredText(line));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> EncodeStoredText(std::string_view text, const StoredText* original) {
  if (original != nullptr && original->text == text) return original->bytes;
  return Utf8ToCp932(text);
}

std::string NameToStored(std::string_view name) {
  if (IsUtf8(name))
    if (std::optional<std::string> stored = Utf8ToCp932(name)) return *stored;
  return std::string(name);
}

std::string PathToStoredBytes(std::string_view path) {
  std::string stored;
  while (true) {
    const std::size_t slash = path.find('/');
    stored += NameToStored(path.substr(0, slash));
    if (slash == std::string_view::npos) return stored;
    stored += '\\';
    path.remove_prefix(slash + 1);
  }
}

std::string NameToDisplay(std::string_view name) {
  return IsUtf8(name) ? std::string(name) : Cp932ToUtf8Replacing(name);
}

std::vector<std::string> StoredNameTexts(std::string_view stored) {
  std::vector<std::string> texts{Cp932ToUtf8Replacing(stored)};
  if (IsUtf8(stored) && !IsCp932Representable(stored) && texts.front() != stored) texts.emplace_back(stored);
  return texts;
}

std::optional<std::string> ResolveStoredPath(const std::string& base, std::string_view stored) {
  while (stored.starts_with('\\')) stored.remove_prefix(1);
  if (stored.empty()) return std::nullopt;
  if (const std::optional<std::string> text = Cp932ToUtf8(stored)) {
    std::string path = JoinPath(base, StoredToPath(*text));
    if (FileExists(path)) return path;
  }
  // Match the names on disk by their stored form, folder by folder: a raw
  // code page 932 name may hold a "\" byte inside a character, so the stored
  // path cannot be cut at its "\" bytes before the names are known.
  std::string folder = base;
  while (true) {
    bool descended = false;
    for (const std::string& name : ListDirectory(folder)) {
      const std::string form = NameToStored(name);
      if (form.empty() || !stored.starts_with(form)) continue;
      if (stored.size() == form.size()) return JoinPath(folder, name);
      if (stored[form.size()] != '\\' || !IsDirectory(JoinPath(folder, name))) continue;
      folder = JoinPath(folder, name);
      stored.remove_prefix(form.size() + 1);
      descended = true;
      break;
    }
    if (!descended || stored.empty()) return std::nullopt;
  }
}

}  // namespace platform
