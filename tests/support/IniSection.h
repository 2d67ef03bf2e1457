#pragma once
// The values of one section of a settings file, by name, as the file's
// text holds them: what the tests read a written settings file with, apart
// from the settings' own reader.
#include <map>
#include <sstream>
#include <string>

namespace testsupport {

// `section` as the file spells it (QSettings writes a space as "%20").
inline std::map<std::string, std::string> IniSectionValues(const std::string& text, const std::string& section) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  bool inSection = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inSection = line == "[" + section + "]";
    } else if (const std::size_t eq = line.find('='); inSection && eq != std::string::npos) {
      values[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return values;
}

}  // namespace testsupport
