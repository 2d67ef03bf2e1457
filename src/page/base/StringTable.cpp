/*
 * Parses the embedded string table once, on the first lookup, and serves its texts by id, also to
 * the platform through a hook. ParseStringTable walks the text line by line, and ParseLine splits
 * each line at its first tab.
 */
#include "page/base/StringTable.h"

#include <charconv>
#include <cstdlib>

#include "platform/process/Hooks.h"
#include "platform/process/ResStrings.h"

namespace page {

// Defined by the source the build makes from resources/strings/strings.txt.
std::string_view EmbeddedStringTable();

namespace {

bool ParseLine(std::string_view line, int& id, std::string_view& text) {
  const std::size_t tab = line.find('\t');
  // A tab at position 0 leaves no id digits. The id must also fill everything before the tab:
  // "12a" fails, an id too large for int fails, and "-5" parses as -5.
  if (tab == std::string_view::npos || tab == 0) return false;
  const char* first = line.data();
  const char* last = line.data() + tab;
  const auto [end, error] = std::from_chars(first, last, id);
  if (error != std::errc() || end != last) return false;
  text = line.substr(tab + 1);
  return true;
}

const std::map<int, std::string>& ProgramTable() {
  // A function-local static is initialised once, on first use, even across threads.
  static const std::map<int, std::string> table = [] {
    std::map<int, std::string> parsed;
    int badLine = 0;
    // The table is part of the program: a broken one is a build mistake,
    // so it ends the program at once instead of showing empty messages.
    if (!ParseStringTable(EmbeddedStringTable(), parsed, &badLine))
      platform::FatalExit("String table: bad line " + std::to_string(badLine));
    return parsed;
  }();
  return table;
}

}  // namespace

bool ParseStringTable(std::string_view text, std::map<int, std::string>& out, int* badLine) {
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // A last line without a line feed is taken whole, and the loop then ends.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    int id = 0;
    std::string_view entry;
    // A repeated id fails emplace, keeping the first entry. Entries before the bad line stay in
    // `out`.
    if (!ParseLine(line, id, entry) || !out.emplace(id, std::string(entry)).second) {
      if (badLine) *badLine = lineNumber;
      return false;
    }
  }
  return true;
}

const std::string& PnLoadString(int id) {
  // A static empty string keeps the returned reference valid for ids the table lacks.
  static const std::string empty;
  const auto& table = ProgramTable();
  const auto found = table.find(id);
  return found == table.end() ? empty : found->second;
}

void InstallProgramStringTable() {
  platform::SetStringTableHook([](int id) { return PnLoadString(id); });
}

}  // namespace page
