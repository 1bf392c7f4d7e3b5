// The sample engine's report: key=value lines, text values with bytes below 32, 127 and
// above and '%' written as %XX.
#ifndef SETUP_TESTS_E2E_ENGINE_REPORT_H
#define SETUP_TESTS_E2E_ENGINE_REPORT_H

#include <map>
#include <string>

namespace e2e {

using EngineReport = std::map<std::string, std::string>;

// Every key=value line of text, values unescaped. Lines without '=' are skipped.
EngineReport ParseEngineReport(const std::string& text);

// Undoes the %XX escapes of one value.
std::string UnescapeReportValue(const std::string& value);

}  // namespace e2e

#endif
