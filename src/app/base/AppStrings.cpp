#include "app/base/AppStrings.h"

#include "page/base/StringTable.h"

namespace app {

std::string LoadAppString(int id) {
  const std::string& text = page::PnLoadString(id);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string LoadAppString(int id, std::initializer_list<std::string_view> parts) {
  std::string text = LoadAppString(id);
  std::size_t from = 0;
  for (const std::string_view part : parts) {
    const std::size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, part);
    from = at + part.size();
  }
  return text;
}

}  // namespace app
