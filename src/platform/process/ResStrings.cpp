/*
 * Keeps one lookup function for the whole process in a function-local static. LoadResString asks
 * it when one is installed, and the fallback overload uses its own text when the answer is empty.
 * FillParts then fills each "%s" in turn.
 */
#include "platform/process/ResStrings.h"

#include <utility>

namespace platform {
namespace {

StringTableHook& TableSlot() {
  static StringTableHook hook;
  return hook;
}

}  // namespace

std::string LoadResString(int id) { return TableSlot() ? TableSlot()(id) : std::string(); }

std::string LoadResString(int id, std::string_view fallback, std::initializer_list<std::string_view> parts) {
  std::string text = LoadResString(id);
  if (text.empty()) text = fallback;
  return FillParts(std::move(text), parts);
}

std::string FillParts(std::string text, std::initializer_list<std::string_view> parts) {
  std::size_t from = 0;
  for (const std::string_view part : parts) {
    const std::size_t at = text.find("%s", from);
    // Parts beyond the last "%s" are dropped, so "%s-%s" with one part "a" gives "a-%s".
    if (at == std::string::npos) break;
    text.replace(at, 2, part);
    // Searching again from after the inserted part keeps a part that holds "%s" from being filled
    // itself.
    from = at + part.size();
  }
  return text;
}

StringTableHook SetStringTableHook(StringTableHook hook) { return std::exchange(TableSlot(), std::move(hook)); }

}  // namespace platform
