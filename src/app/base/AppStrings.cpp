#include "app/base/AppStrings.h"

#include "page/base/StringTable.h"
#include "platform/process/ResStrings.h"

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
  return platform::FillParts(LoadAppString(id), parts);
}

}  // namespace app
