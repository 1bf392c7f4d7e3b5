/*
 * Builds the map of a report from its text, splitting each line at its first '=' and unescaping
 * only what follows; a key that comes twice keeps its last value.
 */
#include "tests/e2e/engine_report.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace e2e {

std::string UnescapeReportValue(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // A '%' without two hex digits behind it stays as it is; "%41" gives "A" and skips both
    // digits.
    if (value[i] == '%' && i + 2 < value.size() &&
        std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
      text += static_cast<char>(std::strtoul(value.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      text += value[i];
    }
  }
  return text;
}

EngineReport ParseEngineReport(const std::string& text) {
  EngineReport report;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    report[line.substr(0, equals)] = UnescapeReportValue(line.substr(equals + 1));
  }
  return report;
}

}  // namespace e2e
