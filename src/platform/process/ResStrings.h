#pragma once
// The program's string table: texts (UTF-8) looked up by their numeric ids.
// The application installs the table at start-up; without one every id
// answers an empty text.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

using StringTableHook = std::function<std::string(int id)>;

// The text of `id`; empty when the table has none.
std::string LoadResString(int id);
// The text of `id` (`fallback` where the table has none: a run without
// the application's table) with each "%s" in turn given the next part.
std::string LoadResString(int id, std::string_view fallback, std::initializer_list<std::string_view> parts);
// Each "%s" of `text` in turn given the next part.
std::string FillParts(std::string text, std::initializer_list<std::string_view> parts);
// Installing returns the previous table so a scope can put it back.
StringTableHook SetStringTableHook(StringTableHook hook);

}  // namespace platform
